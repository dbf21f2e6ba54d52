// The launcher's entry point: each step returns 0 to go on or the status
// to end the run with; the exit-time handlers undo what has been made.
#include "launcher/launcher.h"
#include "messages/messages.h"

int main(int argc, char **argv) {
  replace();
  int status = check_options(argc, argv);
  if (status != kOptionsAccepted) return status;
  route_interrupt();
  if ((status = make_workspace()) != 0) return status;
  exit_if_interrupted();
  if ((status = extract_payload()) != 0) return status;
  exit_if_interrupted();
  status = hand_off(argc, argv);
  exit_if_interrupted();
  return status;
}
