#include <utility>

#include "archive/archive.h"
#include "log/log.h"

void sort_log_list(ArchiveInventory& archives, ArchiveListMode mode) {
  ArchiveList& list = mode == kRawdataList ? archives.rawdata_log_list : archives.release_log_list;
  // Empty slots keep their places; the entries around them are ordered across them. Names
  // compare byte by byte as unsigned bytes (std::char_traits<char>), a prefix first.
  for (int i = 0; i < kArchiveSlots - 1; ++i) {
    for (int q = i + 1; q < kArchiveSlots; ++q) {
      ArchiveEntry& first = list.slots[i];
      ArchiveEntry& second = list.slots[q];
      if (!first.filename.empty() && !second.filename.empty() && second.filename < first.filename) {
        std::swap(first, second);
      }
    }
  }
  write_log(DEBUG, storage_ope,
            text("ファイル名でソートした。(mode:", mode,
                 ")[0:rawdata内のログファイルリスト、1:release内のログファイルリスト]"));
  const char* tag = mode == kRawdataList ? "[rawdata]" : "[release]";
  for (const ArchiveEntry& slot : list.slots) {
    write_log(TRACE, storage_ope,
              text(tag, "ログファイル情報:(ファイル名)", slot.filename, " (シリアル)", slot.serial,
                   " (TimeStamp)", slot.timestamp));
  }
  write_log(TRACE, storage_ope, text(tag, "有効ログファイル数:", list.count));
}
