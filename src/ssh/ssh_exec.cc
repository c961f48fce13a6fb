/*
 * Runs one command through a pipeline of depth one and gathers its standard output into a string,
 * capped at kMaxKeptOutput; the shorter overload drops which failure occurred.
 */
#include "ssh/ssh_exec.h"

#include "log/log.h"

int ssh2_exec(SshSession& ssh, const char* command, std::string& exec_output,
              ExecFailure& failure) {
  exec_output.clear();
  CommandPipeline pipeline(ssh, 1);
  pipeline.start(command);
  int result = pipeline.finish_oldest([&](const char* data, size_t size) {
    // Answering false fails the read, so the call returns 127, with what was kept so far left in
    // exec_output.
    if (exec_output.size() + size > kMaxKeptOutput) {
      log_ssh(ERROR, text("libssh2_channel_read Error: output over ", kMaxKeptOutput, " bytes"));
      return false;
    }
    exec_output.append(data, size);
    return true;
  });
  failure = pipeline.last_failure();
  return result;
}

int ssh2_exec(SshSession& ssh, const char* command, std::string& exec_output) {
  ExecFailure failure = ExecFailure::kNone;
  return ssh2_exec(ssh, command, exec_output, failure);
}
