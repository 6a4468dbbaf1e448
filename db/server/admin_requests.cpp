#include "db/server/admin_requests.h"

void InstallAdminRequests(TAdminRequestTable& Table) { (void)Table; }
