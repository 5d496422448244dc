// PostgreSQL through the engine, for what only a real server shows: logons,
// its types, transactions and a server that goes away.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/Sjis.h"
#include "core/sessions/ServerTypes.h"
#include "ServerEnv.h"

namespace {

// A loopback relay to the server that can hold back the connections opened
// through it: a cancel request, which comes on a connection of its own, then
// waits until Release(), as with a server that is slow to take it. Held
// connections are let through by themselves after a while, so a side that
// waits for them ends.
class THoldingRelay {
 public:
  explicit THoldingRelay(int serverPort) : serverPort_(serverPort) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_, 8) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || pipe(wake_) != 0)
      ADD_FAILURE() << "relay: " << std::strerror(errno);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~THoldingRelay() {
    quit_ = true;
    Wake();
    thread_.join();
    for (const auto& [a, b] : pairs_) close(a), close(b);
    for (int fd : held_) close(fd);
    close(listen_), close(wake_[0]), close(wake_[1]);
  }
  int Port() const { return port_; }
  // New connections wait from now on.
  void Hold() { holding_ = true; }
  // Those waiting go through, and new ones are not held.
  void Release() {
    holding_ = false;
    Wake();
  }
  int Waiting() const { return waiting_; }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
  }
  void Wake() { (void)!write(wake_[1], "x", 1); }
  void Pass(int client) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(serverPort_);
    if (connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ADD_FAILURE() << std::strerror(errno);
    pairs_.push_back({client, server});
  }
  void Serve() {
    const auto start = std::chrono::steady_clock::now();
    while (!quit_) {
      if (!holding_ || std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
        for (int fd : held_) Pass(fd);
        held_.clear();
      }
      waiting_ = static_cast<int>(held_.size());
      std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
      for (const auto& [a, b] : pairs_) fds.push_back({a, POLLIN, 0}), fds.push_back({b, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 100) <= 0) continue;
      char buf[65536];
      if (fds[0].revents) (void)!read(wake_[0], buf, sizeof buf);
      if (fds[1].revents) {
        const int client = accept(listen_, nullptr, nullptr);
        if (holding_) held_.push_back(client);
        else Pass(client);
      }
      std::vector<size_t> ended;
      for (size_t i = 2; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        const size_t pair = (i - 2) / 2;
        if (!ended.empty() && ended.back() == pair) continue;
        const auto [a, b] = pairs_[pair];
        const ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) (void)!write(fds[i].fd == a ? b : a, buf, static_cast<size_t>(n));
        else ended.push_back(pair);
      }
      // Either side's end ends both.
      for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
        close(pairs_[*it].first), close(pairs_[*it].second);
        pairs_.erase(pairs_.begin() + static_cast<long>(*it));
      }
    }
  }

  int serverPort_, port_ = 0, listen_ = -1, wake_[2] = {-1, -1};
  std::atomic<bool> quit_{false}, holding_{false};
  std::atomic<int> waiting_{0};
  // Only the relay's thread touches these until it is joined.
  std::vector<std::pair<int, int>> pairs_;
  std::vector<int> held_;
  std::thread thread_;
};

class PostgresSession : public TServerSessionTest {
 protected:
  bool Logon(const std::string& host) { return engine.Logon(TPgServer::User(), TPgServer::Password(), host); }
  void LogonOk() { ASSERT_TRUE(Logon(server->Uri())) << SjisToUtf8(engine.ErrText); }
  void Exec(const std::string& sql) {
    ASSERT_TRUE(engine.ExecSql(SJ(sql))) << sql << ": " << SjisToUtf8(engine.ErrText);
  }
};

TEST_F(PostgresSession, LogonFormsAndRefusals) {
  const std::string port = std::to_string(server->Port());
  // key=value form; the dialog's user and password fill in what it leaves out.
  EXPECT_TRUE(Logon("host=127.0.0.1 port=" + port + " dbname=quorrel")) << Text();
  // The dialog's password wins over one in the host string; an empty one does not.
  EXPECT_TRUE(engine.Logon("", "", "postgresql://quser:secret@127.0.0.1:" + port + "/quorrel")) << Text();
  EXPECT_FALSE(engine.Logon("quser", "wrong", "postgresql://quser:secret@127.0.0.1:" + port + "/quorrel"));

  EXPECT_FALSE(engine.Logon("quser", "wrong", server->Uri()));
  EXPECT_EQ(engine.ErrCode, FoldSqlState("28P01"));
  EXPECT_NE(Text().find("ログオンを拒否"), std::string::npos) << Text();
  EXPECT_NE(Text().find("password authentication failed"), std::string::npos) << Text();

  EXPECT_FALSE(Logon("postgresql://127.0.0.1:" + port + "/no_such_db"));
  EXPECT_NE(Text().find("no_such_db"), std::string::npos) << Text();

  // Nothing listens on port 1.
  EXPECT_FALSE(Logon("host=127.0.0.1 port=1 dbname=x connect_timeout=3"));
  EXPECT_EQ(engine.ErrCode, FoldSqlState("08001"));
  EXPECT_NE(Text().find("接続できません"), std::string::npos) << Text();
  EXPECT_FALSE(Logon("postgresql://[bad"));
  EXPECT_NE(engine.ErrCode, -1);
  EXPECT_FALSE(engine.ErrText.empty());
}

TEST_F(PostgresSession, TypesFromTheCatalogue) {
  LogonOk();
  Exec("CREATE TABLE T (vc VARCHAR(12), bc CHAR(4), tx TEXT, i2 SMALLINT, i4 INTEGER, i8 BIGINT, nm NUMERIC(9,3), "
       "nu NUMERIC, f8 DOUBLE PRECISION, dt DATE, ts TIMESTAMP, tz TIMESTAMPTZ, by BYTEA, bo BOOLEAN, "
       "js JSON, iv INTERVAL)");
  Exec("INSERT INTO T VALUES ('いろは', 'x', 'long text', -3, 40000, 9000000000, 1.500, 100.000, 1.5, "
       "'infinity', '2004-03-05 13:07:09.25', '2004-03-05 04:07:09+00', '\\x00ff', true, '{\"a\": 1}', "
       "'1 day')");
  ASSERT_TRUE(engine.OpenQuery("SELECT T.*, ctid FROM T")) << Text();
  struct Expect {
    const char* type;
    int size, precision, scale;
    const char* cell;
  } expect[] = {
      {"VARCHAR2", 12, 0, 0, "いろは"}, {"CHAR", 4, 0, 0, "x   "},
      {"VARCHAR2", 0, 0, 0, "long text"}, {"NUMBER", 22, 5, 0, "-3"},
      {"NUMBER", 22, 10, 0, "40000"}, {"NUMBER", 22, 19, 0, "9000000000"},
      {"NUMBER", 22, 9, 3, "1.5"}, {"NUMBER", 22, 0, 0, "100"},
      {"NUMBER", 22, 0, 0, "1.5"}, {"DATE", 7, 0, 0, "infinity"},
      {"DATE", 7, 0, 0, "2004/03/05 13:07:09"},
      {"DATE", 7, 0, 0, "2004/03/05 13:07:09"},  // 04:07:09 UTC in Tokyo
      {"RAW", 0, 0, 0, "未対応の型"},    {"VARCHAR2", 1, 0, 0, "t"},
      {"VARCHAR2", 0, 0, 0, "{\"a\": 1}"}, {"VARCHAR2", 0, 0, 0, "1 day"},
      {"ROWID", 0, 0, 0, "未対応の型"},
  };
  ASSERT_EQ(info.ColCount(), static_cast<int>(std::size(expect)));
  ASSERT_EQ(FetchAll(), 1);
  for (int i = 0; i < info.ColCount(); ++i) {
    SCOPED_TRACE(info.ColName(i));
    const Expect& e = expect[i];
    EXPECT_EQ(info.ColType(i), e.type);
    EXPECT_EQ(info.ColSize(i), e.size);
    EXPECT_EQ(info.ColPrecision(i), e.precision);
    EXPECT_EQ(info.ColScale(i), e.scale);
    EXPECT_EQ(SjisToUtf8(Cell(i + 1, 1)), e.cell);
  }
}

TEST_F(PostgresSession, QueriesAndTransactions) {
  LogonOk();
  Exec("CREATE TABLE T (N INTEGER)");
  Exec("INSERT INTO T SELECT generate_series(1, 3000)");
  // A query left unfinished at the row limit keeps no transaction open past
  // the next statement: that statement commits on its own.
  ASSERT_TRUE(engine.OpenQuery("SELECT N FROM T ORDER BY N"));
  EXPECT_EQ(info.RowCount(), 3000);
  EXPECT_EQ(FetchAll(), 1000);
  Exec("DELETE FROM T WHERE N > 10");
  EXPECT_EQ(info.RowCount(), 2990);
  ASSERT_TRUE(server->Admin("SELECT 1 FROM T HAVING count(*) = 10")) << server->Error();

  // Inside the user's transaction queries run and the user decides its end.
  Exec("BEGIN");
  Exec("INSERT INTO T VALUES (99)");
  ASSERT_TRUE(engine.OpenQuery("SELECT count(*) FROM T"));
  EXPECT_EQ(FetchAll(), 1);
  EXPECT_EQ(Cell(1, 1), "11");
  Exec("ROLLBACK");
  ASSERT_TRUE(engine.OpenQuery("SELECT count(*) FROM T"));
  EXPECT_EQ(FetchAll(), 1);
  EXPECT_EQ(Cell(1, 1), "10");

  // A failure while the rows are made leaves the session usable.
  EXPECT_FALSE(engine.OpenQuery("SELECT 1 / (N - 5) FROM T"));
  EXPECT_EQ(engine.ErrCode, FoldSqlState("22012"));
  EXPECT_NE(Text().find("division by zero"), std::string::npos);

  // SELECT … INTO is no cursor, but runs; a second statement is refused unrun.
  ASSERT_TRUE(engine.OpenQuery("SELECT N INTO U FROM T WHERE N < 4")) << Text();
  EXPECT_EQ(info.RowCount(), 3);
  EXPECT_FALSE(engine.FetchRow());
  EXPECT_FALSE(engine.OpenQuery("SELECT 1; DELETE FROM T"));
  EXPECT_NE(engine.ErrCode, 0);
  ASSERT_TRUE(engine.OpenQuery("SELECT count(*) FROM T, U"));
  EXPECT_EQ(FetchAll(), 1);
  EXPECT_EQ(Cell(1, 1), "30");

  // Errors point into the user's own text.
  EXPECT_FALSE(engine.OpenQuery("SELECT N\r\nFROM T WHERE N = = 1"));
  EXPECT_EQ(engine.ErrCode, FoldSqlState("42601"));
  EXPECT_NE(Text().find("2行目"), std::string::npos) << Text();

  // A script runs whole and counts every statement's rows.
  ASSERT_TRUE(engine.ExecSql("UPDATE T SET N = N WHERE N < 3;\r\nDELETE FROM U;\r\n"));
  EXPECT_EQ(info.RowCount(), 5);
  // COPY has no data channel here: refused, not hung.
  EXPECT_FALSE(engine.ExecSql("COPY T FROM STDIN"));
  EXPECT_NE(engine.ErrCode, 0);
  Exec("COPY T TO STDOUT");
  Exec("SELECT 1");
}

TEST_F(PostgresSession, AnEndedQueryHoldsNoTransaction) {
  LogonOk();
  Exec("CREATE TABLE T (N INTEGER)");
  Exec("INSERT INTO T SELECT generate_series(1, 3000)");
  // Fails (division by zero) while a session of the test user idles in a
  // transaction.
  const std::string noneIdle =
      "SELECT 1 / CASE WHEN count(*) = 0 THEN 1 ELSE 0 END FROM pg_stat_activity "
      "WHERE usename = 'quser' AND state LIKE 'idle in transaction%'";

  ASSERT_TRUE(engine.OpenQuery("SELECT N FROM T"));
  EXPECT_EQ(FetchAll(), 1000);
  engine.CloseQuery();
  EXPECT_TRUE(server->Admin(noneIdle)) << server->Error();

  ASSERT_TRUE(engine.OpenQuery("SELECT N FROM T ORDER BY N"));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(engine.FetchRow());
  engine.CloseQuery();
  EXPECT_TRUE(server->Admin(noneIdle)) << server->Error();
  // Another session's DDL on the table does not wait for us.
  EXPECT_TRUE(server->Admin("SET lock_timeout = '3s'; ALTER TABLE T ADD COLUMN M INTEGER")) << server->Error();
  EXPECT_EQ(info.RowCount(), 3000);
  EXPECT_EQ(Cell(1, 10), "10");

  // The user's own transaction is neither committed nor closed for them.
  Exec("BEGIN");
  Exec("INSERT INTO T VALUES (-1)");
  ASSERT_TRUE(engine.OpenQuery("SELECT N FROM T"));
  EXPECT_EQ(FetchAll(), 1000);
  engine.CloseQuery();
  Exec("ROLLBACK");
  ASSERT_TRUE(engine.OpenQuery("SELECT count(*) FROM T WHERE N = -1"));
  EXPECT_EQ(FetchAll(), 1);
  EXPECT_EQ(Cell(1, 1), "0");
}

// Results around the sizes where batches change: the first batch, the
// largest by rows, and wide rows that cut a batch by its bytes. Every row
// arrives once and in order; the row limit ends on a batch boundary as
// anywhere else.
TEST_F(PostgresSession, RowsAcrossBatchBoundaries) {
  LogonOk();
  engine.MaxRow = [] { return 1000000; };
  auto query = [](int rows) {
    return "SELECT n, CASE WHEN n % 7 = 0 THEN NULL WHEN n % 7 = 1 THEN '' "
           "ELSE repeat('x', CASE WHEN n > 100 THEN 3000 ELSE 2 END) END, "
           "CASE WHEN n % 5 = 0 THEN NULL ELSE date '2004-03-05' + n END "
           "FROM generate_series(1, " + std::to_string(rows) + ") AS s(n)";
  };
  auto width = [](int n) -> size_t { return n % 7 == 0 || n % 7 == 1 ? 0 : n > 100 ? 3000 : 2; };
  for (int rows : {0, 1, 63, 64, 65, 320, 321, 2000}) {
    SCOPED_TRACE(rows);
    ASSERT_TRUE(engine.OpenQuery(query(rows))) << Text();
    EXPECT_EQ(info.RowCount(), rows);
    EXPECT_EQ(FetchAll(), rows);
    EXPECT_EQ(engine.ErrCode, 0);
    for (int r = 1; r <= rows; ++r) {
      if (Cell(1, r) != std::to_string(r) || Cell(2, r).size() != width(r) ||
          Cell(3, r).empty() != (r % 5 == 0)) {
        ADD_FAILURE() << "row " << r << ": " << Cell(1, r) << ", " << Cell(2, r).size() << ", " << Cell(3, r);
        break;
      }
    }
    EXPECT_EQ(Cell(1, rows + 1), "<none>");
  }
  EXPECT_EQ(Cell(3, 1), "2004/03/06 00:00:00");

  for (int limit : {64, 320, 1999}) {
    SCOPED_TRACE(limit);
    engine.MaxRow = [limit] { return limit; };
    ASSERT_TRUE(engine.OpenQuery(query(2000))) << Text();
    EXPECT_EQ(FetchAll(), limit);
    EXPECT_EQ(engine.ErrCode, 0);
    EXPECT_EQ(info.RowCount(), 2000);
    EXPECT_EQ(info.RowPos(), limit);
    EXPECT_EQ(Cell(1, limit), std::to_string(limit));
    Exec("SELECT 1");
  }

  // A select list may be empty: its rows are counted and read, without cells.
  engine.MaxRow = [] { return 1000000; };
  ASSERT_TRUE(engine.OpenQuery("SELECT FROM generate_series(1, 20000)")) << Text();
  EXPECT_EQ(info.ColCount(), 0);
  EXPECT_EQ(info.RowCount(), 20000);
  EXPECT_EQ(FetchAll(), 20000);
  EXPECT_EQ(engine.ErrCode, 0);
}

// The rows are all in this process once the query is open: a server that
// goes away while they are read takes none of them; one that goes away while
// the query runs fails the open.
TEST_F(PostgresSession, ServerStoppedDuringAQuery) {
  LogonOk();
  engine.MaxRow = [] { return 1000000; };
  ASSERT_TRUE(engine.OpenQuery(SJ("SELECT n, 'テキスト' || n FROM generate_series(1, 300000) AS s(n)")));
  EXPECT_EQ(info.RowCount(), 300000);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(engine.FetchRow());
  server->Stop();
  EXPECT_EQ(FetchAll(), 300000 - 10);
  EXPECT_EQ(engine.ErrCode, 0);
  EXPECT_EQ(Cell(2, 300000), SJ("テキスト300000"));
  ASSERT_TRUE(server->Start()) << server->Error();

  bool stopped = false;
  engine.WhileBusy = [&] {
    if (!stopped) server->Stop();
    stopped = true;
    return true;
  };
  EXPECT_FALSE(engine.OpenQuery("SELECT count(*) FROM generate_series(1, 50000000)"));
  EXPECT_TRUE(stopped);
  engine.WhileBusy = nullptr;
  EXPECT_NE(engine.ErrCode, 0);
  EXPECT_NE(engine.ErrCode, -1);
  EXPECT_FALSE(engine.ErrText.empty());

  EXPECT_FALSE(engine.ExecSql("SELECT 1"));
  EXPECT_NE(engine.ErrCode, 0);
  EXPECT_NE(Text().find("接続が切れています"), std::string::npos) << Text();

  // Once the server is back, the same logon works again, from the second
  // statement on: the first one only opens the new session.
  ASSERT_TRUE(server->Start()) << server->Error();
  EXPECT_FALSE(engine.OpenQuery("SELECT 42"));
  EXPECT_NE(Text().find("再接続しました"), std::string::npos) << Text();
  ASSERT_TRUE(engine.OpenQuery("SELECT 42")) << Text();
  EXPECT_EQ(FetchAll(), 1);
  EXPECT_EQ(Cell(1, 1), "42");
}

// The count and the rows come from one run of the query: a sequence moves
// once per row, a function that writes writes once per row, and the rows a
// filter on random() lets through are the rows it counted.
TEST_F(PostgresSession, AQueryRunsOnce) {
  LogonOk();
  Exec("CREATE SEQUENCE s");
  Exec("CREATE TABLE t AS SELECT n FROM generate_series(1, 1000) AS g(n)");
  Exec("CREATE TABLE log (n INTEGER)");
  Exec("CREATE FUNCTION logged(n INTEGER) RETURNS INTEGER VOLATILE LANGUAGE plpgsql AS "
       "$$ BEGIN INSERT INTO log VALUES (n); RETURN n; END $$");
  auto scalar = [&](const std::string& sql) {
    EXPECT_TRUE(engine.OpenQuery(sql)) << Text();
    cells.clear();
    FetchAll();
    return Cell(1, 1);
  };
  for (int limit : {100, 1000000}) {
    SCOPED_TRACE(limit);
    engine.MaxRow = [limit] { return limit; };
    Exec("ALTER SEQUENCE s RESTART");
    Exec("TRUNCATE log");
    ASSERT_TRUE(engine.OpenQuery("SELECT nextval('s'), logged(n) FROM t")) << Text();
    EXPECT_EQ(info.RowCount(), 1000);
    EXPECT_EQ(FetchAll(), std::min(limit, 1000));
    EXPECT_EQ(Cell(1, 1), "1");
    EXPECT_EQ(scalar("SELECT last_value FROM s"), "1000");
    EXPECT_EQ(scalar("SELECT count(*) FROM log"), "1000");
  }
  engine.MaxRow = [] { return 1000000; };
  ASSERT_TRUE(engine.OpenQuery("SELECT n FROM t WHERE random() < 0.5")) << Text();
  const int counted = info.RowCount();
  EXPECT_EQ(FetchAll(), counted);
}

// A stop inside the user's own transaction leaves it aborted, as the
// server does, and says so; the user's ROLLBACK then ends it. A stopped
// COMMIT ends it unsaved, and says that.
TEST_F(PostgresSession, AStopSaysWhatBecameOfTheUsersTransaction) {
  LogonOk();
  Exec("CREATE TABLE t (n INTEGER)");
  Exec("BEGIN");
  Exec("INSERT INTO t VALUES (1)");
  int calls = 0;
  engine.WhileBusy = [&] { return ++calls < 10; };
  ASSERT_TRUE(engine.ExecSql("SELECT pg_sleep(30)")) << Text();
  EXPECT_TRUE(engine.Stopped());
  EXPECT_NE(SjisToUtf8(engine.StopNote()).find("ROLLBACK"), std::string::npos);
  engine.WhileBusy = nullptr;
  EXPECT_FALSE(engine.ExecSql("INSERT INTO t VALUES (2)"));  // the server refuses until then
  Exec("ROLLBACK");
  ASSERT_TRUE(engine.OpenQuery("SELECT count(*) FROM t")) << Text();
  FetchAll();
  EXPECT_EQ(Cell(1, 1), "0");
  // Outside a transaction a stop leaves nothing to say.
  calls = 0;
  engine.WhileBusy = [&] { return ++calls < 10; };
  ASSERT_TRUE(engine.OpenQuery("SELECT pg_sleep(30)")) << Text();
  EXPECT_TRUE(engine.Stopped());
  EXPECT_TRUE(engine.StopNote().empty());
  // COPY's rows are waited for as any others, once they flow (rows larger
  // than the server's output buffer).
  calls = 0;
  ASSERT_TRUE(engine.ExecSql("COPY (SELECT repeat('x', 100000), pg_sleep(n) FROM generate_series(0, 3) AS s(n)) "
                             "TO STDOUT")) << Text();
  EXPECT_TRUE(engine.Stopped());
  EXPECT_GT(calls, 5);

  engine.WhileBusy = nullptr;
  Exec("CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_sleep(30); RETURN NULL; END $$");
  Exec("CREATE CONSTRAINT TRIGGER slow AFTER INSERT ON t DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
       "EXECUTE FUNCTION slow()");
  Exec("BEGIN");
  Exec("INSERT INTO t VALUES (3)");
  calls = 0;
  engine.WhileBusy = [&] { return ++calls < 10; };
  ASSERT_TRUE(engine.ExecSql("COMMIT")) << Text();
  EXPECT_TRUE(engine.Stopped());
  EXPECT_NE(SjisToUtf8(engine.StopNote()).find("ロールバックされました"), std::string::npos) << SjisToUtf8(engine.StopNote());
  engine.WhileBusy = nullptr;
  ASSERT_TRUE(engine.OpenQuery("SELECT count(*) FROM t")) << Text();
  FetchAll();
  EXPECT_EQ(Cell(1, 1), "0");
}

// After a restart of the server while the session was idle, the next
// statement connects again but is not run: the new session has lost what the
// user set up (here the search path that chose which t a DELETE empties).
// The statement after it runs.
TEST_F(PostgresSession, AServerThatRestartedIsConnectedAgainWithoutRunningTheStatement) {
  ASSERT_TRUE(server->Admin("DROP SCHEMA IF EXISTS work CASCADE; CREATE SCHEMA work AUTHORIZATION quser"));
  LogonOk();
  Exec("CREATE TABLE public.t AS SELECT 1 AS n");
  Exec("CREATE TABLE work.t AS SELECT 1 AS n");
  const std::string told = "サーバーとの接続が切れたため再接続しました。セッションの設定は失われています。ＳＱＬは実行していません。";
  auto restart = [&] {
    server->Stop();
    ASSERT_TRUE(server->Start()) << server->Error();
  };
  Exec("SET search_path TO work");
  restart();
  EXPECT_FALSE(engine.ExecSql("DELETE FROM t"));
  EXPECT_EQ(engine.ErrCode, FoldSqlState("08006"));
  EXPECT_EQ(Text(), told);
  EXPECT_TRUE(server->Admin("SELECT 1 / count(*) FROM public.t")) << "public.t was emptied";
  restart();
  EXPECT_FALSE(engine.OpenQuery("SELECT count(*) FROM t"));
  EXPECT_EQ(Text(), told);
  ASSERT_TRUE(engine.OpenQuery("SELECT count(*), current_setting('search_path') FROM t")) << Text();
  FetchAll();
  EXPECT_EQ(Cell(1, 1), "1");
  EXPECT_EQ(Cell(2, 1), "\"$user\", public");

  // Inside the user's transaction the user is told it is gone as well.
  Exec("BEGIN");
  Exec("INSERT INTO t VALUES (2)");
  restart();
  EXPECT_FALSE(engine.ExecSql("INSERT INTO t VALUES (3)"));
  EXPECT_EQ(Text(), told + "コミットされていない変更は失われました（サーバーがロールバックしました）。");
  ASSERT_TRUE(engine.OpenQuery("SELECT count(*) FROM t")) << Text();
  FetchAll();
  EXPECT_EQ(Cell(1, 1), "1");
}

// A cancel request that the server is slow to take holds nothing up and
// stops nothing else: the statement it was sent for ends as the server ends
// it, the next statement waits for it while the handler works and then runs
// whole, and a database ends without waiting for it. A stop between batches
// inside the user's transaction, which the server never saw, still closes
// the cursor it leaves behind.
TEST_F(PostgresSession, ACancelThatIsSlowToLandStopsNothingElse) {
  THoldingRelay relay(server->Port());
  ASSERT_TRUE(Logon("host=127.0.0.1 port=" + std::to_string(relay.Port()) + " dbname=quorrel")) << Text();
  relay.Hold();
  int calls = 0;
  engine.WhileBusy = [&] { return ++calls < 3; };
  ASSERT_TRUE(engine.ExecSql("SELECT pg_sleep(0.5)")) << Text();
  EXPECT_FALSE(engine.Stopped());
  EXPECT_EQ(relay.Waiting(), 1);
  calls = 0;
  engine.WhileBusy = [&] {
    if (++calls == 3) relay.Release();
    return true;
  };
  EXPECT_TRUE(engine.ExecSql("SELECT pg_sleep(0.5)")) << Text();
  EXPECT_FALSE(engine.Stopped());
  EXPECT_GE(calls, 3);

  engine.WhileBusy = nullptr;
  Exec("BEGIN");
  relay.Hold();
  engine.MaxRow = [] { return 10000000; };
  calls = 0;
  engine.WhileBusy = [&] {
    if (++calls == 20) relay.Release();
    return calls < 2;
  };
  ASSERT_TRUE(engine.OpenQuery("SELECT generate_series(1, 5000000)")) << Text();  // row by row
  EXPECT_TRUE(engine.Stopped());
  EXPECT_LT(FetchAll(), 5000000);
  relay.Release();
  engine.WhileBusy = nullptr;
  ASSERT_TRUE(engine.OpenQuery("SELECT count(*) FROM pg_cursors")) << Text();  // this query's own
  FetchAll();
  EXPECT_EQ(Cell(1, 1), "1");
  Exec("ROLLBACK");

  relay.Hold();
  calls = 0;
  engine.WhileBusy = [&] { return ++calls < 3; };
  ASSERT_TRUE(engine.ExecSql("SELECT pg_sleep(0.3)")) << Text();
  engine.WhileBusy = nullptr;
  ASSERT_TRUE(engine.CreateSession());
  EXPECT_EQ(relay.Waiting(), 1);
}

// A server that takes the connection and never answers: the busy handler
// works all along, the attempt ends at its timeout, and a handler that gives
// up ends it at once.
TEST_F(PostgresSession, AServerThatDoesNotAnswerKeepsTheWindowWorking) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string host = "host=127.0.0.1 port=" + std::to_string(ntohs(addr.sin_port)) + " dbname=x connect_timeout=2";
  using Clock = std::chrono::steady_clock;
  int calls = 0;
  engine.WhileBusy = [&] { return ++calls > 0; };
  auto start = Clock::now();
  EXPECT_FALSE(Logon(host));
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GT(calls, 50);
  EXPECT_GT(seconds, 1.5);
  EXPECT_LT(seconds, 6.0);
  EXPECT_EQ(engine.ErrCode, FoldSqlState("08001"));

  engine.WhileBusy = [&] { return false; };
  start = Clock::now();
  EXPECT_FALSE(Logon(host));
  seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_LT(seconds, 1.0);

  // connect_timeout=0 waits for ever, as libpq has it: here until the
  // handler gives up, well past libpq's shortest limit of 2 s.
  engine.WhileBusy = [&] { return Clock::now() - start < std::chrono::seconds(3); };
  start = Clock::now();
  EXPECT_FALSE(Logon(host.substr(0, host.rfind('=') + 1) + "0"));
  EXPECT_NE(Text().find("中止しました"), std::string::npos) << Text();
  close(fd);
}

}  // namespace

// The server answers COMMIT of a transaction that an error aborted with a
// rollback and no error: the user who asked to commit is told the changes
// are gone.
TEST_F(PostgresSession, ACommitOfAnAbortedTransactionFails) {
  LogonOk();
  Exec("CREATE TABLE T (N INTEGER)");
  ASSERT_TRUE(engine.SetAutoCommit(false));
  Exec("INSERT INTO T VALUES (1)");
  EXPECT_FALSE(engine.ExecSql("INSERT INTO T VALUES ('x')"));
  EXPECT_TRUE(engine.InTransaction());
  EXPECT_FALSE(engine.Commit());
  EXPECT_EQ(engine.ErrCode, FoldSqlState("25P02"));
  EXPECT_FALSE(engine.InTransaction());
  ASSERT_TRUE(server->Admin("SELECT 1 FROM T HAVING count(*) = 0")) << server->Error();
}
