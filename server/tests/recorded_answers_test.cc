/*
 * The test replays a fixed table of read calls and compares a SHA-256 digest of each raw answer
 * with the one recorded for it. A row names the user, the path and the arguments; the loop makes
 * that user current, runs the call through the Lookups fixture and hashes the body followed by the
 * stream items. Nothing is decoded first, so a change in field order, row order or encoding fails
 * as surely as a changed value. The digests belong to the demo data, so a deliberate change to
 * that data or to an answer's layout needs new ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "auth/text_auth.h"
#include "lookups_fixture.h"
#include "service/settings_user.h"

// The bytes every lookup and registry read answers for the demo data, recorded as SHA-256 digests: where
// the rows live may change, what the client receives may not.
namespace peer::service::lookup_tests {
namespace {

// A plain aggregate, so the rows below can be brace lists in field order; moving a field means
// rewriting the rows. The pointers refer to string literals, which live as long as the program.
struct Recorded {
  const char* user;
  const char* path;
  std::vector<json> arguments;
  const char* sha256;  // of the body, then each item of a stream
};

// A list of pairs with string keys becomes an object in nlohmann::json, here {"order_by": 0}. The
// table reads take it as their first argument, and their digests depend on the row order it
// yields.
const json kOptions = {{"order_by", 0}};

// The table is a local static, built on the first call and not at program start, so its calls of
// kind() do not depend on the order in which source files initialise their globals.
const std::vector<Recorded>& recorded() {
  // Equal digests stand for equal bytes: get_articoli_multilevel must answer the same as
  // articoli_select::get_classificazioni. Session info and profile are recorded for several users
  // because the answer depends on who asks. The search for "sant'" carries an apostrophe through
  // to the lookup.
  static const std::vector<Recorded> cases = {
      {"admin",
       "general::get_comuni",
       {},
       "9581bce4ef02873b3801a40fe77024e48b6dc210e0ea421cd9712ab9535368bd"},
      {"admin",
       "general::get_ubicazioni",
       {},
       "6f6121307764048219ff312ede5fa5f1f5c7a693a68e2cd612e412fb3da0067d"},
      {"admin",
       "general::get_agenti",
       {},
       "76b37abd4fdb615259c8d7e8d953f72e4c953f5d550b03cc7c08cd553fea993c"},
      {"admin",
       "general::get_metodi_di_pagamento",
       {},
       "b4076423185b4d243927a9d88080bd20c2eb749e63b01b29113262e2511c7477"},
      {"admin",
       "articoli_select::get_categorie_articolo",
       {},
       "97bc5f28d66aea1fefee5c1222edac4fe99029db1a679dedc7e5b12bc06ba7a3"},
      {"admin",
       "articoli_select::get_linee",
       {},
       "980e4a42b4c54126fafde9b75985d1d9114a39063ff8a836d8538304733c0604"},
      {"admin",
       "articoli_select::get_classificazioni",
       {},
       "175119c7ab96bb9f258dff3c608016c16783deb2c7aeac3477c83fcad9012c86"},
      {"admin",
       "articoli_select::get_articoli_multilevel",
       {},
       "175119c7ab96bb9f258dff3c608016c16783deb2c7aeac3477c83fcad9012c86"},
      {"admin",
       "clienti_form::get_gruppi",
       {},
       "26cbd2935aab40f7e31e25f2a8491016b069f17bdc89a88a786457448149771b"},
      {"admin",
       "clienti_form::get_classificazioni",
       {},
       "73fb27baed792136b0069bc4304a80d63e5cf2b7bb7f3724402e4994e2956be1"},
      {"admin",
       "clienti_select::get_agenti_cliente",
       {1},
       "4e954f8f33fb82b8773012f8c1bb35e22076253c5dcbe3ad6031a0d4d7f97d50"},
      {"admin",
       "clienti_select::get_clienti",
       {},
       "23d036656bcf58aa36fa456ceb82c105615bc2a3b98603295c433581dc34276a"},
      {"admin",
       "settings_anagrafiche::get_municipality",
       {1},
       "f9a4c420e4a2275edfdb2d1de4e6122d84f915ad28976e0a42ae4fd97f475e88"},
      {"admin",
       "settings_anagrafiche::get_municipality",
       {144 - 1},
       "f3b87ede684d383c24abeb99d9ed3a54443585ebd8145c4c553d8b77ee3ac2dd"},
      {"admin",
       "settings_anagrafiche::get_agent",
       {1},
       "1688ef1fea1cd6798d8d416af231e4e21890541d5e8a24f159cc3095757a1c53"},
      {"admin",
       "settings_anagrafiche::get_payment_method",
       {3},
       "8edbaa7187fef027bc1cc4af9521cdc9dd23ac6f1bfde5ba23674891021a3b2f"},
      {"admin",
       "settings_anagrafiche::get_simple_registry_entry",
       {kind("ArticleLines"), 2},
       "743a4207eda60cecbc212fb1bb4dc6e2e2e41bcba6a8d11ff5e1cb48ad303784"},
      {"admin",
       "settings_anagrafiche::get_tree_registry_node",
       {kind("ArticleClassifications"), 3},
       "d2dc8399302a54d33c49a74b24e84eb1fe79b1724fee121a2c7cb6e9487914b9"},
      {"admin",
       "settings_anagrafiche::get_tree_registry_node",
       {kind("CustomerGroups"), 2},
       "a13011d88e5e8070de9c6ccb83b009d1455ba509cb48f312eeb1b4c6fe1af6db"},
      {"admin",
       "settings_anagrafiche::get_municipalities_table",
       {kOptions, ""},
       "7548473bd51e15a8d2dc3d9da2f0eeb315d57e712621aefefabeab1a8ba98a03"},
      {"admin",
       "settings_anagrafiche::get_municipalities_table",
       {kOptions, "sant'"},
       "20df40c64ae4f84f6938409f8bf7ff995b1ad535f16929c1232d7544ef8b0604"},
      {"admin",
       "settings_anagrafiche::get_agents_table",
       {kOptions, ""},
       "2fd82c7fb457b22191685c71a6e950d502a1a23d8e9c2dca48dfeca08560cf0f"},
      {"admin",
       "settings_anagrafiche::get_payment_methods_table",
       {kOptions},
       "e3887da6e5597b543846484edb6fac9e5ca3c98276fdfb79cb6b6a18c8d92c44"},
      {"admin",
       "settings_anagrafiche::get_simple_registry_table",
       {kOptions, kind("Locations"), ""},
       "4ac33335e475fe2b81521da69003c92d6a1912d4b66f1e1fc770cd7486ba2cfb"},
      {"admin",
       "settings_anagrafiche::get_simple_registry_table",
       {kOptions, kind("ArticleCategories"), ""},
       "50b7bfb11e5d4f3c9f8cf54c9fa5c19dd663a89502cac80e718f2d7d5772c540"},
      {"admin",
       "settings_anagrafiche::get_simple_registry_table",
       {kOptions, kind("ArticleLines"), "b"},
       "b928f1c0d4c294a8f540eabd89f9b921772e1c9e6891a97221e9b2238624100c"},
      {"admin",
       "settings_anagrafiche::get_tree_registry_table",
       {kOptions, kind("CustomerGroups"), ""},
       "2d1a48e5424c69ad12df85e042990828eb2d7f452c6a46a6f5630239e049b2f7"},
      {"admin",
       "settings_anagrafiche::get_tree_registry_table",
       {kOptions, kind("CustomerClassifications"), ""},
       "a8be509ef007657478f2eeb89e2d00e2c4e48238f2c2942546bd94ec6ba7952c"},
      {"admin",
       "settings_anagrafiche::get_tree_registry_table",
       {kOptions, kind("ArticleClassifications"), ""},
       "bb3682e90226cefebd83d23567fe5c2c894c7335c3add45d8cb70e92768dd8f1"},
      {"admin",
       "general::get_session_info",
       {},
       "4619a8edd17aac018e60ec86249a67503e09447e9b37f262c19a77bb3b262593"},
      {"magazzino",
       "general::get_session_info",
       {},
       "ad90d75b01db0c29f9e28ca36723b1052d00b179a6c554e4ffbdf680f0efa981"},
      {"ospite",
       "general::get_session_info",
       {},
       "04895f8ee8f3e4db6c7c3996e7bfea277b900259d5ed4966c1766459152fa278"},
      {"admin",
       "settings_user::get_profile",
       {},
       "5cd57ca48cf6ad1b2110bc8320dd8b14633b36060d5583a8bd8f633b6778ca9f"},
      {"magazzino",
       "settings_user::get_profile",
       {},
       "acfd1fe42055ca8bb81f4e9d18970902ee96974cea939ccd18cd9c3c8c382d89"},
  };
  return cases;
}

class RecordedAnswers : public Lookups {
 protected:
  // The settings_user::get_profile rows need these handlers. The base constructor has already run
  // here, so the inherited handlers object exists.
  RecordedAnswers() { add_settings_user_handlers(handlers); }
};

TEST_F(RecordedAnswers, DemoReadsAnswerTheRecordedBytes) {
  for (const Recorded& r : recorded()) {
    // The result is dereferenced unchecked, so a user named in the table must exist in the demo
    // data. It has to be set before run, which is given only the path and the arguments.
    user = *store::users::find(*context.db, r.user);
    const Outcome o = run(r.path, r.arguments);
    // An error stops the whole test, because its body is no answer to hash; the rows after it are
    // then not checked.
    ASSERT_NE(o.type, Outcome::Type::error) << r.path << ": " << o.message;
    Bytes all = o.body;
    // Items are appended in the order they came, so a stream that sends the same items in another
    // order gets another digest. With no items the digest covers the body alone.
    for (const Bytes& item : o.items) all.insert(all.end(), item.begin(), item.end());
    // The length is passed explicitly, so zero bytes inside the binary answer are hashed like the
    // others and do not end the text.
    const auth::Digest digest = auth::sha256({reinterpret_cast<const char*>(all.data()), all.size()});
    // A mismatch does not stop the loop, so one run names each row whose bytes changed, with the
    // user, path and arguments needed to find it.
    EXPECT_EQ(auth::hex(digest.data(), digest.size()), r.sha256)
        << r.user << " " << r.path << " " << json(r.arguments).dump();
  }
}

}  // namespace
}  // namespace peer::service::lookup_tests
