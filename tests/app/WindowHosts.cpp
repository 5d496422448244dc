#include "WindowHosts.h"

#include "../core/ServerEnv.h"

std::string PgHost(TTempDir&, std::string* why) {
  TPgServer* server = TestServer(why);
  if (!server) return {};
  ResetTestDatabase(*server);
  return "postgresql://quser:secret@127.0.0.1:" + std::to_string(server->Port()) + "/quorrel";
}

std::string OdbcPgHost(TTempDir& dir, std::string* why) {
  if (PgHost(dir, why).empty()) return {};
  const std::string missing = PrepareOdbc(TestServer(nullptr));
  if (!missing.empty()) {
    *why = missing;
    return {};
  }
  return std::string("odbc:DSN=") + kOdbcPgDsn + ";UID=quser;PWD=secret";
}

std::string MariaHost(TTempDir&, std::string* why) {
  if (std::string missing = MissingMariaDriver(); !missing.empty()) {
    *why = missing;
    return {};
  }
  TMariaServer* server = TestMariaServer(why);
  if (!server) return {};
  if (!server->Reset()) {
    *why = server->Error();
    return {};
  }
  return MariaOdbcHost(*server) + ";UID=" + TMariaServer::User() + ";PWD=" + TMariaServer::Password();
}

