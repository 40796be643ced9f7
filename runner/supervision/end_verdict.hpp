#pragma once

namespace testrun {

// How the test process ended, as the supervisor can tell it: its wait status, what it
// wrote on the shared board (which a test can forge), and what the supervisor itself
// received.
struct EndSeen {
  bool exited = false;  // else killed by a signal
  int status = 0;       // the exit status when it exited
  // The board says the process went its own ending way with this very status.
  bool own_ending = false;
  // The board says the closing part of the report began.
  bool closing_begun = false;
  // What the supervisor received: a failed result, and a result for every planned test.
  bool failure_received = false;
  bool all_reported = false;
  bool fail_fast = false;
  // A test broke the pipe (closed it, wrote into it): results went unreceived.
  bool link_broken = false;
};

// What the supervisor does about it.
struct EndVerdict {
  // The report's closing part is the test process's: the report files are finished as
  // they stand, the console left as it is.
  bool closing_believed = false;
  // The test process ended its own way (an error of the runner's, fail-fast, a failed
  // run): only report files still open are completed, and the run ends with its status.
  bool own_ending = false;
  // Everything else is a death: the console is taken over (unless its closing part was
  // believed), the cause written and the report completed; the run fails.
  bool death = false;
  int status = 0;
};

// A closing part is believed only when the results received could close a run: every
// planned test reported, or fail-fast stopping at a failure, or a broken pipe that
// kept results from coming. A run ends 0 only when it
// exited 0 after a believed closing part with no failure received: the results already
// received are facts that memory a test can write never overrules.
EndVerdict decide_end(const EndSeen& seen);

}  // namespace testrun
