// What the loopback test servers share: the test CA and the server certificates it signs, temporary folders,
// and running helper programs.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// The PEM file of the test CA (made once per process with openssl).
std::string TestCAFile();
// The certificate and key files (PEM) of a server named host, signed by the test CA; made once per host name.
std::pair<std::string, std::string> TestServerCertificate(const std::string& host);
// The certificate and key files (PEM) of a server named host that signs its own certificate: no CA vouches
// for it. Made once per host name.
std::pair<std::string, std::string> TestSelfSignedCertificate(const std::string& host);

// A new empty folder under $TMPDIR (else /tmp) whose name starts with prefix.
std::string MakeTestFolder(const char* prefix);
// The whole content of a file ("" when it cannot be read).
std::string TestFileText(const std::string& path);

// Starts argv with its standard output on a pipe (returned in outFd) and its standard error in errPath.
pid_t SpawnWithPipe(const std::vector<std::string>& argv, int& outFd, const std::string& errPath);
// Runs argv to its end; its output goes into the returned text, and a non-zero exit throws.
std::string RunProgram(const std::vector<std::string>& argv, const std::string& errPath = "");
// Waits for the child pid to end; its exit code, or 128 + the signal that ended it.
int WaitForProcess(pid_t pid);

// Ends a test server started by the caller: signal goes to pid (to its whole process group with a negative
// pid), the process is waited for and its temporary folder removed; pid and folder are cleared.
void EndTestServer(pid_t& pid, int signal, bool wholeGroup, std::string& folder);
