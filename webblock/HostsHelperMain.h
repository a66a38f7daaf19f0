#pragma once

namespace webblock {

// The privileged hosts helper role (`--quorvanel-hosts-helper`). With no
// further option it serves the hosts socket until it is stopped; options:
//   --socket PATH               socket to listen on (/run/quorvanel/hosts-helper.sock)
//   --hosts-file PATH           file it replaces (/etc/hosts)
//   --register-service          install and start the systemd service, then exit
//   --install-hosts-file        take our fenced block out of the hosts file once,
//                               then exit (the administrator fallback, run
//                               through pkexec)
// Returns the process's exit code.
int runHostsHelper(int argc, char* argv[]);

} // namespace webblock
