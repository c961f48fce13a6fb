/*
 * Sorts the rawdata or release archive list in place by file name, then logs the sorted order: one
 * DEBUG line for the sort, then one TRACE line per entry and one for the count.
 */
#include "archive/archive_sort.h"

#include <algorithm>

#include "log/log.h"

void sort_log_list(ArchiveInventory& archives, ArchiveListMode mode) {
  ArchiveList& list = list_of_mode(archives, mode);
  // Names compare byte by byte as unsigned bytes (std::char_traits<char>), a prefix first.
  std::sort(list.entries.begin(), list.entries.end(),
            [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.filename < b.filename; });
  write_log(DEBUG, storage_ope,
            text("ファイル名でソートした。(mode:", mode,
                 ")[0:rawdata内のログファイルリスト、1:release内のログファイルリスト]"));
  const char* tag = mode == kRawdataList ? "[rawdata]" : "[release]";
  for (const ArchiveEntry& entry : list.entries) {
    write_log(TRACE, storage_ope,
              text(tag, "ログファイル情報:(ファイル名)", entry.filename, " (シリアル)",
                   entry.serial, " (TimeStamp)", entry.timestamp));
  }
  // The count is the list's own field, logged as it stands rather than taken from the sorted
  // entries.
  write_log(TRACE, storage_ope, text(tag, "有効ログファイル数:", list.count));
}
