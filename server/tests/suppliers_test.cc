#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lookups_fixture.h"
#include "store/articles.h"
#include "store/customers.h"
#include "store/suppliers.h"

// The supplier registry against the demo store: the list, the record with its rows and their ids, the
// refusals that write nothing, deletion while articles name the supplier, and the events.
namespace peer::service::lookup_tests {
namespace {

json options(std::uint32_t order = 0) { return {{"order_by", order}}; }

json prize(json id, std::uint32_t start, std::uint32_t end) {
  return {{"minimum_amount", 1000.5},
          {"percentage", 3.0},
          {"id", std::move(id)},
          {"start_date", start},
          {"end_date", end}};
}

class Suppliers : public Lookups {
 protected:
  // A new supplier with one row of each kind; the article is one no demo supplier delivers yet.
  json fresh(const std::string& name) {
    return {
        {"business_name", name},
        {"vat_number", "IT01234567897"},
        {"recipient_code", "ABC1234"},
        {"address", "Via Roma 1"},
        {"order_email", "ordini@example.it"},
        {"email", "info@example.it"},
        {"certified_email", "pec@example.it"},
        {"telephone_1", "+39 0543 000001"},
        {"telephone_2", ""},
        {"website", ""},
        {"iban", "IT60X0542811101000000123456"},
        {"bank", "Banca"},
        {"prizes", json::array({prize(none(), 1, 2)})},
        {"payment_methods", json::array({{{"id", none()}, {"payment_method_id", 1}}})},
        {"contacts", json::array({{{"name", "Anna"},
                                   {"role", "Acquisti"},
                                   {"telephone", ""},
                                   {"mobile", ""},
                                   {"email", ""},
                                   {"id", none()}}})},
        {"articles", json::array({{{"supplier_code", "X-1"}, {"id", none()}, {"article_id", unlinked()}}})},
        {"id", none()},
        {"municipality_id", 5},
        {"excluded_from_spesometro", true},
        {"excluded_from_blacklist", false},
        {"reverse_charge", false},
        {"split_payment", true}};
  }

  std::uint32_t unlinked() {
    SQLite::Statement q(context.db->sql(),
                        "SELECT id FROM articles WHERE id NOT IN (SELECT article_id FROM article_suppliers) "
                        "ORDER BY id LIMIT 1");
    q.executeStep();
    return static_cast<std::uint32_t>(q.getColumn(0).getInt64());
  }

  std::uint32_t id_named(const std::string& name) {
    for (const json& row : table("fornitori_main_page::get_fornitori", {options(), name}))
      if (row.at("business_name") == name) return row.at("id").get<std::uint32_t>();
    return 0;
  }

  std::uint32_t insert(const json& record) {
    call("fornitori_form::insert_fornitore", {record});
    return id_named(record.at("business_name").get<std::string>());
  }
};

TEST_F(Suppliers, ListSortsByItsCodesAndFiltersTheNameLiterally) {
  const json all = table("fornitori_main_page::get_fornitori", {options(), ""});
  ASSERT_EQ(all.size(), 120u);
  EXPECT_EQ(all[0].at("business_name"), "Chimica Lombarda S.p.A.");
  const json by_vat = table("fornitori_main_page::get_fornitori", {options(6), ""});
  for (std::size_t i = 1; i < by_vat.size(); ++i)
    ASSERT_GE(by_vat[i - 1].at("vat_number").get<std::string>(),
              by_vat[i].at("vat_number").get<std::string>());
  const json forli = table("fornitori_main_page::get_fornitori", {options(7), "FORLIVESE"});
  ASSERT_EQ(forli.size(), 1u);
  EXPECT_EQ(forli[0].at("municipality"), "Forlì");

  // Quotes and the LIKE wildcards are text like any other.
  const std::string odd = "Ditta 100% \"L'Oro\" _x_ " + std::string(10000, 'z');
  insert(fresh(odd));
  EXPECT_TRUE(table("fornitori_main_page::get_fornitori", {options(), "100%"}).size() == 1);
  EXPECT_TRUE(table("fornitori_main_page::get_fornitori", {options(), "l'oro\" _X"}).size() == 1);
  EXPECT_TRUE(table("fornitori_main_page::get_fornitori", {options(), "1_0"}).empty());
  EXPECT_EQ(table("fornitori_main_page::get_fornitori", {options(), "l'oro"})[0].at("business_name"), odd);
}

TEST_F(Suppliers, ARecordComesBackWithItsRowsAndKeepsTheirIds) {
  const std::uint32_t id = insert(fresh("Nuovo Fornitore S.r.l."));
  ASSERT_NE(id, 0u);
  ASSERT_FALSE(published.empty());
  EXPECT_EQ(published.back().at("domains"), json::array({"fornitori", "select-data"}));
  json stored = call("fornitori_form::get_fornitore", {id});
  EXPECT_EQ(stored.at("id"), some(id));
  EXPECT_EQ(stored.at("split_payment"), true);
  ASSERT_EQ(stored.at("prizes").size(), 1u);
  EXPECT_EQ(stored.at("prizes")[0].at("minimum_amount"), 1000.5);
  const json prize_id = stored.at("prizes")[0].at("id");
  EXPECT_EQ(prize_id.at("variant"), "Some");
  // An article row is named by its article: a supplier delivers an article once.
  EXPECT_EQ(stored.at("articles")[0].at("id"), some(stored.at("articles")[0].at("article_id")));

  // A second prize, the contact dropped, the article's code changed: the kept rows keep their ids.
  stored["prizes"].push_back(prize(none(), 3, 4));
  stored["contacts"] = json::array();
  stored["articles"][0]["supplier_code"] = "X-2";
  stored["business_name"] = "Nuovo Fornitore Due S.r.l.";
  call("fornitori_form::update_fornitore", {stored});
  const json again = call("fornitori_form::get_fornitore", {id});
  ASSERT_EQ(again.at("prizes").size(), 2u);
  EXPECT_EQ(again.at("prizes")[0].at("id"), prize_id);
  EXPECT_TRUE(again.at("contacts").empty());
  EXPECT_EQ(again.at("articles")[0].at("supplier_code"), "X-2");
  EXPECT_EQ(again.at("business_name"), "Nuovo Fornitore Due S.r.l.");
  const auto article = again.at("articles")[0].at("article_id").get<std::uint32_t>();
  const auto links = store::ArticleStore(*context.db).suppliers(article);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].supplier_id, id);

  // The select lists it by name.
  bool listed = false;
  for (const json& row : call("fornitori_select::get_fornitori")) listed = listed || row.at("0") == id;
  EXPECT_TRUE(listed);
}

// An update announces the lists that show what it changed: a new name reaches the selects and the order
// and receipt lists, which name the supplier.
TEST_F(Suppliers, AnUpdateAnnouncesTheListsThatShowWhatItChanged) {
  struct Case {
    const char* name;
    const char* business_name;  // nullptr: kept
    json domains;
  };
  const std::vector<Case> cases = {
      {"as loaded", nullptr, json::array({"fornitori"})},
      {"renamed", "Fornitore rinominato S.r.l.",
       json::array({"fornitori", "select-data", "ordini-a-fornitore", "carichi"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json record = call("fornitori_form::get_fornitore", {1});
    if (c.business_name != nullptr) record["business_name"] = c.business_name;
    published.clear();
    call("fornitori_form::update_fornitore", {record});
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published.at(0).at("domains"), c.domains);
  }
}

TEST_F(Suppliers, RefusedSavesWriteNothing) {
  const json first = call("fornitori_form::get_fornitore", {1});
  const json other_prize = call("fornitori_form::get_fornitore", {2}).at("prizes");
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"blank name", [](json& r) { r["business_name"] = "  "; }, "La ragione sociale non può essere vuota"},
      {"unknown seat", [](json& r) { r["municipality_id"] = 999; }, "Comune 999 non trovato"},
      {"unknown method",
       [](json& r) {
         r["payment_methods"] = json::array({{{"id", none()}, {"payment_method_id", 77}}});
       },
       "Metodo di pagamento 77 non trovato"},
      {"unknown article",
       [](json& r) {
         r["articles"].push_back({{"supplier_code", ""}, {"id", none()}, {"article_id", 900000}});
       },
       "Articolo 900000 non trovato"},
      {"unknown supplier", [](json& r) { r["id"] = some(5000); }, "Fornitore 5000 non trovato"},
  };
  for (const Case& c : cases) {
    json record = first;
    c.change(record);
    const json before = contents();
    EXPECT_EQ(refusal("fornitori_form::update_fornitore", {record}), c.message) << c.name;
    EXPECT_EQ(contents(), before) << c.name;
  }
  // Another supplier's row id, or one given twice, is not this supplier's row.
  if (!other_prize.empty()) {
    json record = first;
    record["prizes"] = json::array({prize(other_prize[0].at("id"), 1, 2)});
    const json before = contents();
    EXPECT_EQ(refusal("fornitori_form::update_fornitore", {record}),
              "Riga premi " + std::to_string(other_prize[0].at("id").at("value").get<std::uint32_t>()) +
                  " non trovata");
    EXPECT_EQ(contents(), before);
  }
  json with_id = fresh("Con id");
  with_id["id"] = some(1);
  EXPECT_EQ(refusal("fornitori_form::insert_fornitore", {with_id}), "Un nuovo fornitore non ha ancora un id");
}

TEST_F(Suppliers, TheOrderingSupplierOfAnArticleStaysLinked) {
  // The demo's first supplier orders some articles.
  json record = call("fornitori_form::get_fornitore", {1});
  ASSERT_FALSE(record.at("articles").empty());
  std::string code;
  for (const json& row : record.at("articles")) {
    const auto article = store::ArticleStore(*context.db).article(row.at("article_id").get<std::uint32_t>());
    if (article && article->ordering_supplier_id == 1u) {
      code = article->code;
      break;
    }
  }
  ASSERT_FALSE(code.empty());
  record["articles"] = json::array();
  const json before = contents();
  EXPECT_EQ(refusal("fornitori_form::update_fornitore", {record}),
            "Il fornitore è il fornitore predefinito di " + code + ".");
  EXPECT_EQ(contents(), before);
}

TEST_F(Suppliers, DeleteIsRefusedWhileArticlesNameTheSupplier) {
  const std::size_t linked = store::ArticleStore(*context.db).supplied_by(1).size();
  ASSERT_GT(linked, 0u);
  EXPECT_EQ(refusal("fornitori_main_page::delete_fornitore", {1}),
            "Il fornitore è collegato a " + std::to_string(linked) + " articoli.");
  json record = fresh("Da eliminare");
  record["articles"] = json::array();
  const std::uint32_t id = insert(record);
  const store::SupplierStore suppliers(*context.db);
  const auto seated = suppliers.count_using(store::SupplierReference::municipality, 5);
  published.clear();
  call("fornitori_main_page::delete_fornitore", {id});
  EXPECT_EQ(suppliers.count_using(store::SupplierReference::municipality, 5), seated - 1);
  EXPECT_EQ(published.at(0).at("domains"), json::array({"fornitori"}));
  EXPECT_EQ(refusal("fornitori_form::get_fornitore", {id}),
            "Fornitore " + std::to_string(id) + " non trovato");
}

// A municipality or payment method that only suppliers use stays, with the suppliers counted.
TEST_F(Suppliers, RegistriesOnlySuppliersUseStay) {
  const store::SupplierStore suppliers(*context.db);
  const store::CustomerStore customers(*context.db);
  const auto only_suppliers = [&](store::SupplierReference s, store::CustomerReference k) {
    for (std::uint32_t id = 1; id < 1000; ++id)
      if (suppliers.count_using(s, id) > 0 && customers.count_using(k, id) == 0) return id;
    return 0u;
  };
  const std::uint32_t seat =
      only_suppliers(store::SupplierReference::municipality, store::CustomerReference::municipality);
  ASSERT_NE(seat, 0u);
  json before = contents();
  EXPECT_EQ(refusal("settings_anagrafiche::delete_municipality", {seat}),
            "Il comune è la sede di " +
                std::to_string(suppliers.count_using(store::SupplierReference::municipality, seat)) +
                " fornitori");
  EXPECT_EQ(contents(), before);
  // Every payment method is some customer's: one freed of its customers is still the suppliers'.
  const std::uint32_t method = suppliers.supplier(1)->payment_methods.at(0).payment_method_id;
  context.db->sql().exec(
      "UPDATE customers SET payment_method_id = (SELECT min(id) FROM payment_methods WHERE id <> " +
      std::to_string(method) + ") WHERE payment_method_id = " + std::to_string(method));
  before = contents();
  EXPECT_EQ(refusal("settings_anagrafiche::delete_payment_method", {method}),
            "Il metodo di pagamento è usato da " +
                std::to_string(suppliers.count_using(store::SupplierReference::payment_method, method)) +
                " fornitori");
  EXPECT_EQ(contents(), before);
}

}  // namespace
}  // namespace peer::service::lookup_tests
