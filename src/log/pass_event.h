// The pass's one entry in the system's event log (the Application log on Windows, syslog on
// Linux), where monitoring looks: the execution log is a file that nobody opens until something
// is missing, and the exit code cannot tell a pass that missed one of eight arrays from a whole
// one. Gathered while the pass runs, written at its end; the exit code and the execution log stay
// as they are.
#pragma once

#include <cstddef>
#include <string>

// The entry's kind, and its event id in the Windows program's message table.
// An Information entry of a pass that found an array's configuration changed has an id of its own,
// so that monitoring can filter on it.
enum class PassEventKind {
  kInformation = 1000,
  kWarning = 1001,
  kError = 1002,
  kConfigurationChanged = 1003
};

// Marks where an array's attempts start, and answers the first ERROR line written since, or "",
// whatever the arrays before it wrote.
void mark_array_start();
std::string first_error_since_array_start();

// An array the pass did not collect: its folder, its serial number where it was read, and the
// first ERROR of its attempt.
void note_missed_array(const std::string& folder, const std::string& serial,
                       const std::string& first_error);

// An array whose configuration changed since its previous collection, with the lines added and
// removed in its configinfo file.
void note_config_change(const std::string& folder, const std::string& serial, size_t added,
                        size_t removed);

// The pass summary ("収集結果:…").
void note_pass_summary(const std::string& summary);

// Forgets what was noted, the log's ERROR lines too: a fresh pass (the tests run several in one
// process).
void forget_pass_event();

// Information when the pass ended 0 without an ERROR line and missed no array (collection switched
// off included; WARN lines alone, degraded but complete, stay Information), and then
// ConfigurationChanged when an array's configuration changed; Warning when it ended 0 with an
// ERROR line or a missed array, Error when it ended -1.
PassEventKind pass_event_kind(int rc);

// The entry's text: the pass's ERROR lines (the first 20, then how many more), each missed array
// with its serial and the first ERROR of its attempt, each array whose configuration changed with
// its counts, the pass summary, the execution log's full path and the end line with the exit code.
std::string pass_event_text(int rc, const std::string& log_path);

// Writes the entry unless switched off; one that cannot be written (no rights, log full) changes
// nothing of the pass but a WARN in the execution log.
void write_pass_event(int rc, const std::string& log_path, bool enabled);
