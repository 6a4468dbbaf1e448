// The mail program's installers of the seams through which the lower folders call up into it: the setup
// screens the main form opens (mail/start/mail_config_opener.h), and the body values' resets of a fresh
// personal record (mail/mail_program.h, services/shared_records.h), which the mail program, keeping no body
// values, installs as doing nothing. The program's main installs them before LettrioMain; the tests install
// their own screens in their place (mail/start/lettrio_test_fixture.h). Main thread only.
#pragma once

void InstallLettrioSeams();
