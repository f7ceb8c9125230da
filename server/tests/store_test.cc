/*
 * Exercises the SQLite store from outside: opening, seeding, migrating, resetting and restoring a
 * database file, refusing files and data sets that do not fit, rolling back failed changes, and
 * keeping built seeds on disk. The file tests share a fixture that gives a test its own folder and
 * one database path in it, so dropping a store and opening that path again shows what really
 * reached the file. Registry calls make the changes and raw SQL checks them. The closing tests
 * send rows through the control handler instead. Many checks count six locations, which is what
 * the demo data set holds.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net/control.h"
#include "store/database.h"
#include "store/migrations.h"
#include "store/registries.h"
#include "store/seed_cache.h"
#include "test_catalog.h"

namespace peer::store {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The path is built from the source directory given at compile time, so the tests do not depend on
// the working directory.
const std::string kDemo = std::string(PEER_SOURCE_DIR) + "/data/demo";

// Binary mode keeps the bytes exact, which the comparison of a refused file with its former
// content needs. A file that cannot be opened reads as an empty string.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole content of an existing file. The stream is a temporary, so it is flushed and
// closed before the function returns and the next open sees all the bytes.
void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A folder of its own for each test, removed afterwards.
class StoreFiles : public ::testing::Test {
 protected:
  // The process id and the test name together keep test processes that run side by side out of
  // each other's folder.
  StoreFiles()
      : dir(fs::temp_directory_path() / ("peer-store-" + std::to_string(::getpid()) + "-" + name())) {
    // Process ids come round again, so a folder left by an interrupted run may still be here and
    // has to go first.
    fs::remove_all(dir);
    // The name of a parameterised test contains a slash, which makes the path one level deeper, so
    // the parents have to be created too.
    fs::create_directories(dir);
  }
  // Runs after the test body has ended, when the databases held in its local variables are already
  // closed.
  ~StoreFiles() override { fs::remove_all(dir); }

  static std::string name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

  std::string db_path() const { return (dir / "peer.sqlite").string(); }

  // Opens the same file at each call. A caller that does not keep the pointer closes the store at
  // the end of its statement, and the tests use that to save, close and reopen in one line.
  std::unique_ptr<Database> open(bool reset = false, const std::string& data = kDemo) {
    return Database::open({db_path(), data, reset});
  }

  // The message of a refused open.
  std::string refusal(bool reset = false, const std::string& data = kDemo) {
    // Any exception other than a StoreError passes through and fails the test. A successful open
    // gives "opened", which none of the expected messages contains.
    try {
      open(reset, data);
    } catch (const StoreError& e) {
      return e.message;
    }
    return "opened";
  }

  // Writes the given files into one fixed folder and returns its path. A second call with the same
  // file name overwrites the first content but leaves the path the same, which the test of a
  // changed data set relies on.
  std::string data_folder(const std::vector<std::pair<std::string, json>>& files) {
    const fs::path folder = dir / "data";
    fs::create_directories(folder);
    for (const auto& [file, content] : files) write_bytes(folder / file, content.dump());
    return folder.string();
  }

  fs::path dir;
};

// Keeps the order in which the registry lists its rows; the tests expect a newly saved location at
// the back.
std::vector<std::string> location_names(Database& db) {
  std::vector<std::string> out;
  for (const LabelRow& r : registries::simple(db, SimpleRegistry::locations)) out.push_back(r.value);
  return out;
}

TEST_F(StoreFiles, ANewFileIsSeededMigratedAndWriteAheadLogged) {
  auto db = open();
  // user_version is an integer in the file's header that SQLite leaves to the application; the
  // store keeps its schema number there.
  EXPECT_EQ(db->sql().execAndGet("PRAGMA user_version").getInt(), schema_version());
  // Numbers only rise; one may be missing while the migrations of other work are still unmerged.
  for (std::size_t i = 1; i < migrations().size(); ++i)
    EXPECT_LT(migrations()[i - 1].version, migrations()[i].version);
  // Since the versions rise along the list, the last migration has to carry the schema's number.
  EXPECT_EQ(schema_version(), migrations().back().version);
  EXPECT_EQ(db->sql().execAndGet("PRAGMA journal_mode").getString(), "wal");
  // Unlike the journal mode, foreign_keys and synchronous belong to a connection and are not
  // stored in the file, so they are read through the store's own connection.
  EXPECT_EQ(db->sql().execAndGet("PRAGMA foreign_keys").getInt(), 1);
  EXPECT_EQ(db->sql().execAndGet("PRAGMA synchronous").getInt(), 1);  // NORMAL
  EXPECT_EQ(location_names(*db),
            (std::vector<std::string>{"Magazzino centrale", "Reparto produzione", "Spedizioni",
                                      "Materie prime", "Quarantena", "Reparto confezionamento"}));
}

TEST_F(StoreFiles, SavesSurviveAReopenAndResetBringsBackTheSeed) {
  // No id is given, so this adds a row instead of changing one. The store is a temporary and is
  // closed before the next line opens the file again.
  registries::save_simple(*open(), SimpleRegistry::locations, std::nullopt, "Deposito esterno");
  EXPECT_EQ(location_names(*open()).back(), "Deposito esterno");
  EXPECT_EQ(location_names(*open(true)).size(), 6u);
  // Opened without a reset, this shows that the line above changed the file itself and not just
  // what its own connection saw.
  EXPECT_EQ(location_names(*open()).size(), 6u);
}

TEST_F(StoreFiles, RestoringTheSeedKeepsTheFileInWriteAheadLogging) {
  auto db = open();
  registries::save_simple(*db, SimpleRegistry::locations, std::nullopt, "Deposito esterno");
  // Payment method 1 is in use, so a new one stands for a change of that registry.
  registries::save_payment_method(*db, std::nullopt, {0, "Assegno", 9, "ASS"});
  // The last row id belongs to the connection and moves with its next insert, so it is read
  // straight after the save.
  const auto added = static_cast<std::uint32_t>(db->sql().getLastInsertRowid());
  db->restore_seed();
  // The same Database object is used on after the restore, so its connection has to see the seed
  // without being reopened.
  EXPECT_EQ(location_names(*db).size(), 6u);
  EXPECT_FALSE(registries::payment_method(*db, added).has_value());
  EXPECT_TRUE(registries::payment_method(*db, 1).has_value());
  EXPECT_EQ(db->sql().execAndGet("PRAGMA journal_mode").getString(), "wal");
  // Closes the store first, so that the following check reads what the restore left in the file.
  db.reset();
  EXPECT_EQ(location_names(*open()).size(), 6u);
}

// Another connection writing the file keeps the copy from starting: the restore says so instead of
// returning as if the seed were back.
TEST_F(StoreFiles, ARestoreThatCannotWriteTheFileFailsAndLeavesItsData) {
  auto db = open();
  registries::save_simple(*db, SimpleRegistry::locations, std::nullopt, "Deposito esterno");
  SQLite::Database other(db_path(), SQLite::OPEN_READWRITE);
  // BEGIN IMMEDIATE takes the write lock at once, without any change having to be made.
  other.exec("BEGIN IMMEDIATE");
  EXPECT_THROW(db->restore_seed(), SQLite::Exception);
  other.exec("ROLLBACK");
  EXPECT_EQ(location_names(*db).back(), "Deposito esterno");
  // With the lock gone the same store has to succeed, which shows that the failed attempt left its
  // connection usable.
  db->restore_seed();
  EXPECT_EQ(location_names(*db).size(), 6u);
}

TEST_F(StoreFiles, DamagedFilesAreRefusedWithThePathAndKeptAsTheyAre) {
  // A real database cut in half, and bytes that never were one.
  open().reset();
  // Read after the store is closed: closing the last connection moves the write-ahead log into the
  // main file, so these bytes are the whole database.
  const std::string whole = read_bytes(db_path());
  // The half file still begins with SQLite's header and is damaged further on, while the x's fail
  // at the header itself.
  for (const std::string& bytes : {whole.substr(0, whole.size() / 2), std::string(8192, 'x')}) {
    // A log left from the whole database could be applied to the damaged bytes, so both side files
    // go first. Removing a file that is not there is no error.
    fs::remove(db_path() + "-wal");
    fs::remove(db_path() + "-shm");
    write_bytes(db_path(), bytes);
    const std::string message = refusal();
    EXPECT_NE(message.find(db_path()), std::string::npos) << message;
    EXPECT_NE(message.find("--reset-db"), std::string::npos) << message;
    // A refused open must neither repair nor empty the file: the user may still want to rescue
    // something from it.
    EXPECT_EQ(read_bytes(db_path()), bytes);
  }
  EXPECT_EQ(location_names(*open(true)).size(), 6u);
}

TEST_F(StoreFiles, AFileInAFolderThatIsNotThereIsRefusedByItsFolder) {
  // The open below asks for a reset, which may replace a file but does not create the folder for
  // it.
  const std::string missing = (dir / "no-such-folder" / "peer.sqlite").string();
  try {
    Database::open({missing, kDemo, true});
    ADD_FAILURE() << "opened";
  } catch (const StoreError& e) {
    EXPECT_EQ(e.message,
              "the folder of database " + missing + " does not exist: " + (dir / "no-such-folder").string());
  }
}

TEST_F(StoreFiles, ANewerOrForeignDatabaseIsRefusedAndAnOlderOneMigrated) {
  {
    // The block closes this raw connection before the store opens the file.
    SQLite::Database newer(db_path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    newer.exec("PRAGMA user_version = " + std::to_string(schema_version() + 1));
  }
  EXPECT_NE(refusal().find("newer than this peer's " + std::to_string(schema_version())), std::string::npos);
  fs::remove(db_path());
  {
    SQLite::Database foreign(db_path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The user_version of this file stays 0, as in an empty new one, so the number alone cannot
    // tell the two apart; the table does.
    foreign.exec("CREATE TABLE notes (text TEXT)");
  }
  EXPECT_NE(refusal().find("is not a vantrel-peer database"), std::string::npos);
  fs::remove(db_path());
  {
    // What the first migration alone leaves.
    SQLite::Database older(db_path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    older.exec(migrations().front().sql);
    // The migration's SQL was run directly, past the store, so its version has to be recorded by
    // hand for the open to know where to go on.
    older.exec("PRAGMA user_version = 1");
  }
  auto db = open();
  EXPECT_EQ(db->sql().execAndGet("PRAGMA user_version").getInt(), schema_version());
  EXPECT_TRUE(db->sql().tableExists("municipalities"));
}

// Tree nodes keep their paths whatever the order their rows come in: a seed may give a child before
// its parent (two files), and a file made before the paths were kept gets them when it is opened.
TEST_F(StoreFiles, TreePathsHoldForSeedsInAnyOrderAndForOlderFiles) {
  // Gives one text per node: id, label path and id path. The label path includes the node itself
  // and the id path holds just its ancestors, so node 3 under 2 under 1 ends in ">1>2" and the
  // root's text ends in a space.
  const auto paths = [](Database& db) {
    std::vector<std::string> out;
    for (const TreeNode& n : registries::tree(db, TreeRegistry::customer_groups))
      out.push_back(std::to_string(n.id) + " " + n.label_path + " " + n.id_path);
    return out;
  };
  const std::vector<std::string> expected = {"1 Radice ", "2 Radice / Figlio >1",
                                             "3 Radice / Figlio / Nipote >1>2", "4 Radice / Altro >1"};
  // The grandchild comes before its parent within a.json, and the root they hang from comes later
  // still, in b.json.
  const std::string folder = data_folder({{"a.json",
                                           {{"tables",
                                             {{"customer_groups",
                                               {{{"id", 3}, {"parent_id", 2}, {"name", "Nipote"}},
                                                {{"id", 2}, {"parent_id", 1}, {"name", "Figlio"}}}}}}}},
                                          {"b.json",
                                           {{"tables",
                                             {{"customer_groups",
                                               {{{"id", 1}, {"parent_id", nullptr}, {"name", "Radice"}},
                                                {{"id", 4}, {"parent_id", 1}, {"name", "Altro"}}}}}}}}});
  EXPECT_EQ(paths(*Database::open({"", folder, false})), expected);
  {
    SQLite::Database older(db_path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    int version = 0;
    for (const Migration& m : migrations()) {
      // Stops before the migration that adds the paths. It is found by its name, so this text and
      // that name have to stay alike.
      if (std::string(m.name).find("tree_paths") != std::string::npos) break;
      older.exec(m.sql);
      version = m.version;
    }
    older.exec(
        "INSERT INTO customer_groups (id, parent_id, name) VALUES (1, NULL, 'Radice'), (2, 1, 'Figlio'), "
        "(3, 2, 'Nipote'), (4, 1, 'Altro')");
    // Records the last migration that ran, so that opening the file continues with the one that
    // adds the paths.
    older.exec("PRAGMA user_version = " + std::to_string(version));
  }
  EXPECT_EQ(paths(*open()), expected);
}

TEST_F(StoreFiles, SeedRowsOfOneTableFromSeveralFilesAreConcatenated) {
  // The second file also has a "responses" part beside its tables, which must not keep its rows
  // from being read.
  const std::string folder = data_folder(
      {{"a.json", {{"tables", {{"locations", {{{"id", 1}, {"value", "Uno"}}}}}}}},
       {"b.json",
        {{"tables", {{"locations", {{{"id", 2}, {"value", "Due"}}}}}}, {"responses", json::object()}}}});
  auto db = Database::open({"", folder, false});
  EXPECT_EQ(location_names(*db), (std::vector<std::string>{"Uno", "Due"}));
}

// A seed built once in a process serves later stores of the same data set, and a changed file builds
// a new one.
TEST_F(StoreFiles, AChangedDataSetIsSeededAfresh) {
  // The three calls use the same folder and file name, so the content alone tells the data sets
  // apart. A seed remembered by its path would still answer "Uno" to the third call.
  const auto seeded = [&](const char* name) {
    const std::string folder =
        data_folder({{"a.json", {{"tables", {{"locations", {{{"id", 1}, {"value", name}}}}}}}}});
    return location_names(*Database::open({"", folder, false}));
  };
  EXPECT_EQ(seeded("Uno"), (std::vector<std::string>{"Uno"}));
  EXPECT_EQ(seeded("Uno"), (std::vector<std::string>{"Uno"}));
  EXPECT_EQ(seeded("Primo"), (std::vector<std::string>{"Primo"}));
}

// A database of one named location, as a seed stands for here.
std::unique_ptr<SQLite::Database> one_location(const std::string& name, int version = schema_version()) {
  auto db = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db->exec("CREATE TABLE place (name TEXT)");
  SQLite::Statement insert(*db, "INSERT INTO place (name) VALUES (?)");
  insert.bind(1, name);
  insert.exec();
  db->exec("PRAGMA user_version = " + std::to_string(version));
  return db;
}

// Turns a null database, the cache's answer when it has nothing usable, into "none" so that hits
// and misses compare alike. It takes ownership, so the connection closes on return.
std::string place_of(std::unique_ptr<SQLite::Database> db) {
  return db ? db->execAndGet("SELECT name FROM place").getString() : "none";
}

TEST_F(StoreFiles, AKeptSeedServesTheSameKeyAndBuildOnly) {
  const auto made = fs::file_time_type::clock::now();
  const SeedCache cache(dir / "seeds", "build 1", made);
  // The seeds folder does not exist yet: that has to count as a miss and not as an error.
  EXPECT_EQ(place_of(cache.load("demo")), "none");
  cache.keep(*one_location("Magazzino"), "demo");
  EXPECT_EQ(place_of(cache.load("demo")), "Magazzino");
  EXPECT_EQ(place_of(cache.load("demo with 500 articles")), "none");
  // Same folder, key and time, so the build's name is the one difference that can cause the miss.
  EXPECT_EQ(place_of(SeedCache(dir / "seeds", "build 2", made).load("demo")), "none");
  // Nothing half written is left beside the kept seed.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "seeds")) names.push_back(entry.path().filename());
  // Comparing the whole list also fails on any extra file, such as a temporary one.
  EXPECT_EQ(names, (std::vector<std::string>{cache.file_of("demo").filename()}));
}

TEST_F(StoreFiles, ADamagedOrOlderSchemaSeedIsBuiltAgainAndReplaced) {
  const SeedCache cache(dir / "seeds", "build 1", fs::file_time_type::clock::now());
  fs::create_directories(dir / "seeds");
  write_bytes(cache.file_of("demo"), "not a database");
  EXPECT_EQ(place_of(cache.load("demo")), "none");
  // An intact database one schema version behind: keeping it replaces the damaged file, and
  // loading must still turn it down.
  cache.keep(*one_location("Magazzino", schema_version() - 1), "demo");
  EXPECT_EQ(place_of(cache.load("demo")), "none");
  cache.keep(*one_location("Magazzino"), "demo");
  EXPECT_EQ(place_of(cache.load("demo")), "Magazzino");
  // Cut short, as a disk that filled up leaves it.
  fs::resize_file(cache.file_of("demo"), fs::file_size(cache.file_of("demo")) / 2);
  EXPECT_EQ(place_of(cache.load("demo")), "none");
}

TEST_F(StoreFiles, KeepingASeedRemovesTheSeedsOfOlderBuilds) {
  const auto made = fs::file_time_type::clock::now();
  fs::create_directories(dir / "seeds");
  write_bytes(dir / "seeds" / "older.seed", "");
  // One hour before the build's time is what makes this seed an older build's.
  fs::last_write_time(dir / "seeds" / "older.seed", made - std::chrono::hours(1));
  // As old as the seed above but named differently, so its survival shows that age alone does not
  // get a file removed.
  write_bytes(dir / "seeds" / "notes.txt", "");
  fs::last_write_time(dir / "seeds" / "notes.txt", made - std::chrono::hours(1));
  const SeedCache cache(dir / "seeds", "build 1", made);
  cache.keep(*one_location("Magazzino"), "other data set");
  // Written between the two saves, so that the second one finds a seed of the present build beside
  // it and has to leave it alone.
  write_bytes(dir / "seeds" / "same-build.seed", "");
  cache.keep(*one_location("Magazzino"), "demo");
  EXPECT_FALSE(fs::exists(dir / "seeds" / "older.seed"));
  EXPECT_TRUE(fs::exists(dir / "seeds" / "notes.txt"));
  EXPECT_TRUE(fs::exists(dir / "seeds" / "same-build.seed"));
  EXPECT_TRUE(fs::exists(cache.file_of("other data set")));
}

// One refused data set: the content of b.json and a part of the message expected for it. The name
// becomes part of the test's name, where GoogleTest accepts letters, digits and underscores.
struct BadSeed {
  const char* name;
  json second_file;
  const char* message;
};

class StoreSeedRefuses : public StoreFiles, public ::testing::WithParamInterface<BadSeed> {};

TEST_P(StoreSeedRefuses, NamingTheFileTableAndKey) {
  // a.json is valid by itself, so the refusal has to come from the second file or from the two
  // together.
  const std::string folder =
      data_folder({{"a.json", {{"tables", {{"locations", {{{"id", 1}, {"value", "Uno"}}}}}}}},
                   {"b.json", GetParam().second_file}});
  const std::string message = refusal(false, folder);
  EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
  // Nothing is created when the seed does not fit.
  EXPECT_FALSE(fs::exists(db_path()));
}

// The clash case repeats id 1 from a.json. The missing parent names id 9, which neither file
// gives, and is reported through SQLite's own foreign key check.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreSeedRefuses,
    ::testing::Values(BadSeed{"clash",
                              {{"tables", {{"locations", {{{"id", 1}, {"value", "Ancora uno"}}}}}}},
                              "data set file b.json: table locations: key id 1 is already given by a.json"},
                      BadSeed{"unknown_table",
                              {{"tables", {{"warehouses", {{{"id", 1}}}}}}},
                              "data set file b.json: unknown table warehouses"},
                      BadSeed{"unknown_column",
                              {{"tables", {{"locations", {{{"id", 2}, {"label", "Due"}}}}}}},
                              "data set file b.json: table locations has no column label"},
                      BadSeed{"bookkeeping_table",
                              {{"tables", {{"store_meta", {{{"key", "seeded_from"}, {"value", "x"}}}}}}},
                              "data set file b.json: unknown table store_meta"},
                      BadSeed{"missing_parent",
                              {{"tables",
                                {{"customer_groups", {{{"id", 2}, {"parent_id", 9}, {"name", "Orfano"}}}}}}},
                              "names rows it does not have: FOREIGN KEY constraint failed"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(StoreFiles, AFailedMutationLeavesNothingWritten) {
  auto db = open();
  // The change reads, inserts and then throws, so the inserted row exists inside the transaction
  // and has to be rolled back when the exception leaves write.
  EXPECT_THROW(db->write([&] {
    registries::simple(*db, SimpleRegistry::locations);
    db->sql().exec("INSERT INTO locations (value) VALUES ('Mezzo scritto')");
    throw Refusal{"no"};
  }),
               Refusal);
  EXPECT_EQ(location_names(*db).size(), 6u);
  // A constraint that fails half way through a change undoes its first half; a foreign key's failure
  // is refused in the client's words, any other failure passes as SQLite gave it.
  try {
    db->write([&] {
      db->sql().exec("INSERT INTO locations (value) VALUES ('Prima metà')");
      db->sql().exec("INSERT INTO agents (ragione_sociale, sede) VALUES ('Senza comune', 9999)");
    });
    ADD_FAILURE() << "a missing municipality was accepted";
  } catch (const Refusal& r) {
    EXPECT_EQ(r.message, kLinkedRecordRefusal);
  }
  // A missing mandatory name is no broken link between records, so it comes out as SQLite's
  // exception and not as a Refusal.
  EXPECT_THROW(db->write([&] {
    db->sql().exec("INSERT INTO locations (value) VALUES ('Prima metà')");
    db->sql().exec("INSERT INTO agents (ragione_sociale) VALUES (NULL)");
  }),
               SQLite::Exception);
  // A second connection sees committed rows alone, while the first would also see its own
  // unfinished ones; six on both means that nothing was saved or left pending.
  EXPECT_EQ(location_names(*open()).size(), 6u);
  EXPECT_EQ(location_names(*db).size(), 6u);
}

// Texts that would change a statement built by hand reach SQLite as bound values and come back whole.
TEST(StoreValues, QuotesWildcardsNulAndLongTextsAreStoredAndSearchedAsThemselves) {
  auto db = Database::open({"", kDemo, false});
  // The length 10 is needed for the text with a zero byte: 3 characters, the zero and 6 more.
  // Without it the string would end at "nul". The last text is exactly as long as the limit
  // allows.
  const std::vector<std::string> texts = {"O'Brien \"&\" '); DROP TABLE locations; --", "100% puro", "a_b",
                                          std::string("nul\0dentro", 10),
                                          std::string(kMaximumTextCharacters, 'z')};
  for (const std::string& t : texts) registries::save_simple(*db, SimpleRegistry::locations, std::nullopt, t);
  const auto rows = registries::simple(*db, SimpleRegistry::locations);
  // An assertion that stops the test, because the loop below reads the new rows by index after the
  // demo's six.
  ASSERT_EQ(rows.size(), 6 + texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(rows[6 + i].value, texts[i]);
  // A search finds its text literally: "%" and "_" match only themselves.
  EXPECT_EQ(registries::simple(*db, SimpleRegistry::locations, "%").size(), 1u);
  EXPECT_EQ(registries::simple(*db, SimpleRegistry::locations, "_").size(), 1u);
  // Finds the text stored with "DROP" in capitals, so the search ignores case as well as taking
  // the quote literally.
  EXPECT_EQ(registries::simple(*db, SimpleRegistry::locations, "'); drop").size(), 1u);
  // Put into the statement as it is, this text would make the condition true for all
  // municipalities; as a value it matches none.
  EXPECT_EQ(registries::municipalities(*db, "' OR 1=1 --").size(), 0u);
  EXPECT_EQ(registries::tree(*db, TreeRegistry::customer_groups, std::string(10000, '%')).size(), 0u);
}

class ControlRows : public ::testing::Test {
 protected:
  ControlRows() { testing::load_demo(context); }

  // The handler takes its body as text, so the JSON is serialised here and parsed again on the
  // other side.
  net::ControlReply rows(const json& body) { return net::handle_control(context, "rows", body.dump()); }

  app::Context context;
};

TEST_F(ControlRows, InsertsATestsRowsAndResetRemovesThem) {
  const auto reply = rows(
      {{"table", "payment_methods"},
       {"rows",
        {{{"id", 20}, {"metodo", "Contanti"}, {"codice", 20}, {"sigla", "CO"}}, {{"metodo", "Assegno"}}}}});
  ASSERT_TRUE(reply.ok) << reply.body.dump();
  // The second row came without an id and gets 21, the one after the explicit 20.
  EXPECT_EQ(registries::payment_method(*context.db, 21)->metodo, "Assegno");
  EXPECT_TRUE(net::handle_control(context, "reset", "").ok);
  EXPECT_FALSE(registries::payment_method(*context.db, 20).has_value());
}

TEST_F(ControlRows, RefusesUnknownNamesAndClashesWithNothingWritten) {
  const json good = {{"id", 30}, {"value", "Nuova"}};
  // In the bodies with two rows the good one comes first, so refusing the second means undoing an
  // insert. The second fails by a quote in a column name, by id 1 being taken, or by an object
  // given as a value. The other bodies name a table that is not offered or have no rows at all.
  for (const json& body :
       {json{{"table", "sqlite_schema"}, {"rows", {good}}},
        json{{"table", "locations; DROP TABLE users"}, {"rows", {good}}},
        json{{"table", "locations"}, {"rows", {good, {{"id", 31}, {"value\"", "x"}}}}},
        json{{"table", "locations"}, {"rows", {good, {{"id", 1}, {"value", "Doppia"}}}}},
        json{{"table", "locations"}, {"rows", {good, {{"id", 32}, {"value", {{"a", 1}}}}}}},
        json{{"table", "locations"}}}) {
    const auto reply = rows(body);
    EXPECT_FALSE(reply.ok) << body.dump();
    EXPECT_TRUE(reply.body.contains("error")) << body.dump();
    // Checked after each body, so a row left behind is reported with the body that left it.
    EXPECT_EQ(registries::simple(*context.db, SimpleRegistry::locations).size(), 6u) << body.dump();
  }
}

}  // namespace
}  // namespace peer::store
