/*
 * Copies the settings out of an environment into plain optional strings, without interpreting
 * them. `read` does this for whichever environment it is given, and `process_settings` keeps one
 * such copy of the process's own. Readers therefore see the values of the first call, whatever
 * changes in the environment later.
 */
#include "runner/core/settings_snapshot.hpp"

namespace testrun {

// Each field is filled on its own, so no setting affects another here; which of two related ones
// wins is left to the readers. A new setting needs its line here as well as its field, or it stays
// absent.
SettingsSnapshot SettingsSnapshot::read(const Environment& environment) {
  SettingsSnapshot settings;
  settings.experimental = environment.get(EXPERIMENTAL_SETTING);
  settings.nocapture = environment.get(NOCAPTURE_SETTING);
  settings.shuffle = environment.get(SHUFFLE_SETTING);
  settings.shuffle_seed = environment.get(SHUFFLE_SEED_SETTING);
  settings.threads = environment.get(THREADS_SETTING);
  settings.time_unit = environment.get(TIME_UNIT_SETTING);
  settings.time_integration = environment.get(TIME_INTEGRATION_SETTING);
  settings.time_doc = environment.get(TIME_DOC_SETTING);
  settings.min_stack = environment.get(MIN_STACK_SETTING);
  settings.backtrace = environment.get(BACKTRACE_SETTING);
  settings.total_shards = environment.get(TOTAL_SHARDS_SETTING);
  settings.shard_index = environment.get(SHARD_INDEX_SETTING);
  settings.generic_total_shards = environment.get(GENERIC_TOTAL_SHARDS_SETTING);
  settings.generic_shard_index = environment.get(GENERIC_SHARD_INDEX_SETTING);
  settings.shard_status_file = environment.get(SHARD_STATUS_FILE_SETTING);
  settings.no_color = environment.get(NO_COLOR_SETTING);
  settings.kill_after = environment.get(KILL_AFTER_SETTING);
  settings.no_supervision = environment.get(NO_SUPERVISION_SETTING);
  settings.max_restarts = environment.get(MAX_RESTARTS_SETTING);
  settings.reuse_threads = environment.get(REUSE_THREADS_SETTING);
  settings.allow_empty = environment.get(ALLOW_EMPTY_SETTING);
  settings.break_on_failure = environment.get(BREAK_ON_FAILURE_SETTING);
  // Fetched with `get_bytes`, like the report paths below, so a value that is not valid UTF-8 is
  // kept.
  settings.dies_statement = environment.get_bytes(DIES_STATEMENT_SETTING);
  settings.junit_file = environment.get_bytes(JUNIT_FILE_SETTING);
  settings.json_file = environment.get_bytes(JSON_FILE_SETTING);
  settings.xml_output_file = environment.get_bytes(XML_OUTPUT_FILE_SETTING);
  settings.test_only = environment.get(TEST_ONLY_SETTING);
  settings.premature_exit_file = environment.get_bytes(PREMATURE_EXIT_FILE_SETTING);
  settings.test_tmpdir = environment.get_bytes(TEST_TMPDIR_SETTING);
  settings.tmpdir = environment.get_bytes(TMPDIR_SETTING);
  settings.undeclared_outputs = environment.get_bytes(UNDECLARED_OUTPUTS_SETTING);
  settings.warnings_file = environment.get_bytes(WARNINGS_FILE_SETTING);
  settings.test_timeout = environment.get(TEST_TIMEOUT_SETTING);
  settings.term = environment.get("TERM");
  settings.terminfo = environment.get("TERMINFO");
  settings.terminfo_dirs = environment.get("TERMINFO_DIRS");
  settings.home = environment.get("HOME");
  settings.msyscon = environment.get("MSYSCON");
  return settings;
}

const SettingsSnapshot& process_settings() {
  // The language runs this initialisation once even when threads make the first call together; the
  // others wait for it. Later calls return the same object, so callers may hold on to the
  // reference while the program runs.
  static const SettingsSnapshot settings = SettingsSnapshot::read(Environment::process());
  return settings;
}

}  // namespace testrun
