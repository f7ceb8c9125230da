/*
 * Checks the generated article catalogue from three sides: the demo section for size,
 * repeatability and references, a ten-article section whose results can be worked out by hand, and
 * the same section spoiled in one place at a time for its error messages. Registry rows are
 * fetched by dispatching lookups as a call would and decoding the reply, so their fields are keyed
 * by position ("0", "1") and not by name. The demo document, the call catalogue and the filled
 * context are static: the first use loads them and later tests in the process share them, so tests
 * must not change them.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/demo_catalog.h"
#include "areas/articles/handlers.h"
#include "flatweave/message.h"
#include "service/lookups.h"
#include "test_catalog.h"

namespace peer::app {
namespace {

using nlohmann::json;

// The static pointer keeps the data alive, so the returned reference stays good for the whole run.
const json& demo_document() {
  static const auto data = testing::load_demo_data();
  return data->document();
}

// The rows a lookup answers for the demo data: the data set's canned ones, or the store's.
json rows_of(const std::string& path) {
  // Released from its owner into a static pointer, so the entries found in it stay valid until the
  // process ends.
  static const auto* catalog =
      service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated").release();
  static Context context;
  static service::Handlers handlers;
  // An empty db marks the first call; later calls find the demo loaded and the handlers
  // registered, and must not add them again.
  if (!context.db) {
    testing::load_demo(context);
    service::add_lookup_handlers(handlers);
    areas::add_articles_handlers(handlers, context);
  }
  const User user;
  const std::vector<json> none;
  service::CallContext c{*catalog->find(path), none, user, context, flatweave::kDefaultMaximumMessageBytes};
  const service::Outcome o = handlers.dispatch(c);
  // Uses EXPECT because the fatal ASSERT form needs a function that returns void. The path in the
  // message tells which lookup failed.
  EXPECT_EQ(o.type, service::Outcome::Type::value) << path << ": " << o.message;
  // Decodes the body with the result type of the same catalogue entry that was dispatched.
  return flatweave::read_message(o.body, catalog->find(path)->result).value;
}

// Field "0" holds the row's id in the lookups used here. A set is enough, since callers just ask
// whether an id exists.
std::set<std::uint32_t> ids_of(const std::string& path) {
  std::set<std::uint32_t> ids;
  for (const json& row : rows_of(path)) ids.insert(row.at("0").get<std::uint32_t>());
  return ids;
}

// Numbers chosen to be traceable: weights 3 and 2 split 10 articles into 6 and 4. VIT has 2 names
// x 1 variant x 2 sizes = 4 descriptions, fewer than its articles, and PFC has just one. VIT has
// suppliers and no lines, PFC the reverse, so each optional part is seen both present and absent.
json small_section() {
  return {{"seed", 7},
          {"count", 10},
          {"families",
           {{{"prefix", "VIT"},
             {"classification_id", 3},
             {"unit_id", 2},
             {"category_id", 1},
             {"cost", {0.05, 20}},
             {"weight", 3},
             {"names", {"Vitamina C", "Vitamina E"}},
             {"variants", {"polvere"}},
             {"sizes", {"sacco 25 kg", "busta 1 kg"}},
             {"suppliers", {4, 5, 6, 7}}},
            {{"prefix", "PFC"},
             {"classification_id", 9},
             {"unit_id", 7},
             {"category_id", 4},
             {"cost", {2, 2}},
             {"weight", 2},
             {"names", {"Vitalità Plus"}},
             {"variants", {"30 compresse"}},
             {"sizes", {"astuccio"}},
             {"line_ids", {1, 6}},
             {"commercial_subcategory_ids", {2}}}}}};
}

// Generates twice from the same section and compares article by article, so anything that depends
// on more than the section, such as a random seed of its own, would show as a difference.
TEST(DemoCatalog, DemoDataGivesTenThousandArticlesTheSameEachTime) {
  const DemoCatalog first = DemoCatalog::generate(demo_document().at("article_catalog"));
  const DemoCatalog second = DemoCatalog::generate(demo_document().at("article_catalog"));
  ASSERT_EQ(first.articles().size(), 10000u);
  std::set<std::string> codes;
  for (std::size_t i = 0; i < first.articles().size(); ++i) {
    const DemoArticle& a = first.articles()[i];
    const DemoArticle& b = second.articles()[i];
    // Ids run from 1 without gaps in list order, so article i sits at index i - 1.
    EXPECT_EQ(a.id, i + 1);
    EXPECT_EQ(std::tie(a.code, a.description, a.unit_cost, a.supplier_ids, a.line_id),
              std::tie(b.code, b.description, b.unit_cost, b.supplier_ids, b.line_id));
    // insert() reports false in second when the code is already in the set, which names the
    // duplicate at once.
    EXPECT_TRUE(codes.insert(a.code).second) << a.code;
  }
  // A fixed point of the sequence: any change of the generator or its seed shows here.
  EXPECT_EQ(first.articles().front().code, "VIT00001");
}

TEST(DemoCatalog, ArticlesReferToTheRegistriesOfTheDataSet) {
  const auto catalog = demo_catalog_of(demo_document());
  const auto units = ids_of("articoli_select::get_unita_di_misura");
  const auto categories = ids_of("articoli_select::get_categorie_articolo");
  const auto lines = ids_of("articoli_select::get_linee");
  const auto subcategories = ids_of("articoli_select::get_sottocategorie_commerciali");
  const auto suppliers = ids_of("fornitori_select::get_fornitori");
  // Collects the ids that some classification names as its parent. An id outside this set has no
  // children and is therefore a leaf; roots add 0, which stands for no parent.
  std::set<std::uint32_t> parents;
  for (const json& row : rows_of("articoli_select::get_classificazioni"))
    parents.insert(row.at("1").get<std::uint32_t>());
  const auto classifications = ids_of("articoli_select::get_classificazioni");
  std::size_t accented = 0;
  std::size_t purchased = 0;
  for (const DemoArticle& a : catalog->articles()) {
    EXPECT_TRUE(units.count(a.unit_id)) << a.code;
    EXPECT_TRUE(categories.count(a.category_id)) << a.code;
    // Articles hang on the leaves of the classification tree.
    EXPECT_TRUE(classifications.count(a.classification_id) && !parents.count(a.classification_id)) << a.code;
    // The line and the commercial subcategory are optional, so the reference is checked just where
    // there is one.
    if (a.line_id) {
      EXPECT_TRUE(lines.count(*a.line_id)) << a.code;
    }
    if (a.commercial_subcategory_id) {
      EXPECT_TRUE(subcategories.count(*a.commercial_subcategory_id)) << a.code;
    }
    for (const std::uint32_t s : a.supplier_ids) EXPECT_TRUE(suppliers.count(s)) << a.code;
    // The set drops repeats, so equal sizes mean that no supplier is listed twice for one article.
    EXPECT_EQ(std::set<std::uint32_t>(a.supplier_ids.begin(), a.supplier_ids.end()).size(),
              a.supplier_ids.size());
    EXPECT_GT(a.unit_cost, 0) << a.code;
    // Counts articles and not letters: a description with several accents adds one.
    if (a.description.find("\xC3") != std::string::npos) ++accented;  // à è é ì ò ù in UTF-8
    if (!a.supplier_ids.empty()) ++purchased;
  }
  EXPECT_GT(accented, 100u);
  EXPECT_GT(purchased, 3000u);
  EXPECT_LT(purchased, 10000u);  // what the plant makes has no supplier
}

TEST(DemoCatalog, SplitsTheCountByWeightAndKeepsEachFamilysRules) {
  const DemoCatalog catalog = DemoCatalog::generate(small_section());
  ASSERT_EQ(catalog.articles().size(), 10u);
  std::map<std::string, int> per_prefix;
  std::set<std::string> vitamin_descriptions;
  for (const DemoArticle& a : catalog.articles()) {
    // Works because both prefixes of the small section have three letters; a longer one would need
    // another cut.
    const std::string prefix = a.code.substr(0, 3);
    per_prefix[prefix] += 1;
    if (prefix == "VIT") {
      EXPECT_EQ(a.classification_id, 3u);
      EXPECT_GE(a.unit_cost, 0.05);
      EXPECT_LE(a.unit_cost, 20);
      // Four suppliers are offered, and an article takes between one and three of them.
      EXPECT_GE(a.supplier_ids.size(), 1u);
      EXPECT_LE(a.supplier_ids.size(), 3u);
      EXPECT_FALSE(a.line_id.has_value());
      vitamin_descriptions.insert(a.description);
    } else {
      // The cost range runs from 2 to 2, which leaves one possible value, so an exact comparison
      // is fine here.
      EXPECT_EQ(a.unit_cost, 2);
      EXPECT_TRUE(a.supplier_ids.empty());
      // An empty optional does not equal a number, so this also requires that a line is present.
      EXPECT_TRUE(a.line_id == 1u || a.line_id == 6u);
      EXPECT_EQ(a.commercial_subcategory_id, 2u);
    }
  }
  // 10 x 3 / 5 = 6 for VIT and 10 x 2 / 5 = 4 for PFC.
  EXPECT_EQ(per_prefix["VIT"], 6);
  EXPECT_EQ(per_prefix["PFC"], 4);
  // Families follow one another in the list and each numbers its own codes: indexes 0 to 5 are
  // VIT, and index 6 starts PFC again at 00001.
  EXPECT_EQ(catalog.articles()[6].code, "PFC00001");
  // Four combinations for six articles: every combination once before one repeats, marked.
  EXPECT_EQ(vitamin_descriptions.size(), 6u);
  // PFC has a single combination for its four articles, so the fourth one, at index 9, carries
  // version 4.
  EXPECT_EQ(catalog.articles()[9].description, "Vitalità Plus 30 compresse astuccio - versione 4");
}

// Looks just outside both ends of the ids 1 to 10, then checks the supplier index against the
// articles in both directions.
TEST(DemoCatalog, FindsArticlesByIdAndBySupplier) {
  const DemoCatalog catalog = DemoCatalog::generate(small_section());
  EXPECT_EQ(catalog.find(0), nullptr);
  EXPECT_EQ(catalog.find(11), nullptr);
  ASSERT_NE(catalog.find(10), nullptr);
  // Id 10 is the last article, the fourth of PFC after six of VIT.
  EXPECT_EQ(catalog.find(10)->code, "PFC00004");
  std::size_t listed = 0;
  for (const std::uint32_t s : {4u, 5u, 6u, 7u}) {
    for (const DemoArticle* a : catalog.supplied_by(s)) {
      EXPECT_NE(std::find(a->supplier_ids.begin(), a->supplier_ids.end(), s), a->supplier_ids.end());
      ++listed;
    }
  }
  std::size_t links = 0;
  for (const DemoArticle& a : catalog.articles()) links += a.supplier_ids.size();
  // The loop above proves that what is listed belongs there; the equal totals show that no link
  // was left out. A link missing from the index would make listed the smaller number.
  EXPECT_EQ(listed, links);
  EXPECT_TRUE(catalog.supplied_by(99).empty());
}

// A null section and a document without the key both give an empty catalogue instead of an error.
TEST(DemoCatalog, NoSectionMeansNoArticles) {
  EXPECT_TRUE(DemoCatalog::generate(json()).articles().empty());
  EXPECT_TRUE(demo_catalog_of(json::object())->articles().empty());
}

// One way to spoil small_section(): the value is put at the pointer, and the message must match in
// full. The name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
struct BadSection {
  const char* name;
  json::json_pointer pointer;
  json value;
  const char* message;
};

class DemoCatalogRefuses : public ::testing::TestWithParam<BadSection> {};

TEST_P(DemoCatalogRefuses, AMalformedSection) {
  json section = small_section();
  // Writing through a pointer creates a key that is absent, so a mistyped pointer adds a field
  // instead of replacing one, and the test then reports "accepted".
  section[GetParam().pointer] = GetParam().value;
  try {
    (void)DemoCatalog::generate(section);
    FAIL() << "accepted";
  } catch (const DemoCatalogError& e) {
    // Compares the characters of the two C strings; EXPECT_EQ would compare their addresses.
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

// Pointers count families from 0 but messages count from 1: /families/1/unit_id is reported as
// family 2.
INSTANTIATE_TEST_SUITE_P(
    Sections, DemoCatalogRefuses,
    ::testing::Values(BadSection{"negative_seed", json::json_pointer("/seed"), -1,
                                 "article_catalog: needs an unsigned seed"},
                      BadSection{"huge_count", json::json_pointer("/count"), 2000000,
                                 "article_catalog: needs a count of at most 1000000"},
                      BadSection{"no_families", json::json_pointer("/families"), json::array(),
                                 "article_catalog: needs a list of families"},
                      BadSection{"same_prefix", json::json_pointer("/families/1/prefix"), "VIT",
                                 "article_catalog: code prefix VIT repeats"},
                      BadSection{"empty_names", json::json_pointer("/families/0/names"), json::array(),
                                 "article_catalog: family 1 names is empty"},
                      BadSection{"number_name", json::json_pointer("/families/0/variants/0"), 5,
                                 "article_catalog: family 1 variants holds a non-text"},
                      BadSection{"zero_unit", json::json_pointer("/families/1/unit_id"), 0,
                                 "article_catalog: family 2 needs a positive id unit_id"},
                      BadSection{"inverted_cost", json::json_pointer("/families/0/cost"), json::array({5, 1}),
                                 "article_catalog: family 1 cost range is not 0 < low <= high"},
                      BadSection{"zero_weight", json::json_pointer("/families/0/weight"), 0,
                                 "article_catalog: family 1 needs a positive weight"},
                      BadSection{"zero_supplier", json::json_pointer("/families/0/suppliers/1"), 0,
                                 "article_catalog: family 1 suppliers holds an invalid id"}),
    [](const auto& test) { return std::string(test.param.name); });

// The failing call throws before it returns anything, and the catalogue made earlier neither
// changes nor depends on the document edited after it.
TEST(DemoCatalog, AMalformedSectionKeepsThePreviousCatalog) {
  json document = {{"article_catalog", small_section()}};
  const auto good = demo_catalog_of(document);
  document["article_catalog"]["count"] = "molti";
  EXPECT_THROW((void)demo_catalog_of(document), DemoCatalogError);
  EXPECT_EQ(good->articles().size(), 10u);
}

TEST(DemoData, MunicipalitiesIncludeTheNamedOnesWithProvinceAndRegion) {
  // Keyed by name, so municipalities of the same name share one entry and the size below counts
  // distinct names.
  std::map<std::string, std::pair<std::string, std::string>> found;
  for (const json& row : rows_of("general::get_comuni")) {
    found[row.at("1").get<std::string>()] = {row.at("2").get<std::string>(), row.at("3").get<std::string>()};
  }
  EXPECT_GT(found.size(), 100u);
  // A name that is absent would yield a pair of empty strings here and fail the comparison.
  EXPECT_EQ(found["Forlì"], std::make_pair(std::string("FC"), std::string("Emilia-Romagna")));
  EXPECT_EQ(found["Cantù"], std::make_pair(std::string("CO"), std::string("Lombardia")));
  EXPECT_EQ(found["Sant'Agata Bolognese"], std::make_pair(std::string("BO"), std::string("Emilia-Romagna")));
  for (const auto& [name, place] : found) {
    EXPECT_EQ(place.first.size(), 2u) << name;
    EXPECT_FALSE(place.second.empty()) << name;
  }
}

TEST(DemoData, ClassificationPathsNameTheAncestors) {
  std::map<std::uint32_t, json> by_id;
  // All rows are indexed first, so the climb below does not depend on parents coming before their
  // children.
  for (const json& row : rows_of("articoli_select::get_classificazioni"))
    by_id[row.at("0").get<std::uint32_t>()] = row;
  std::size_t deepest = 0;
  for (const auto& [id, row] : by_id) {
    std::string expected;
    std::string labels = row.at("2").get<std::string>();
    std::size_t depth = 1;
    // Climbs from the parent to the root and puts each ancestor in front. For a node under 5,
    // itself under 2, the path becomes ">5" and then ">2>5": the node's own id is left out, while
    // labels starts with its own label. A parent that does not exist makes at() throw.
    for (std::uint32_t p = row.at("1").get<std::uint32_t>(); p != 0;
         p = by_id.at(p).at("1").get<std::uint32_t>()) {
      expected = ">" + std::to_string(p) + expected;
      labels = by_id.at(p).at("2").get<std::string>() + " / " + labels;
      ++depth;
    }
    EXPECT_EQ(row.at("4"), expected) << id;
    EXPECT_EQ(row.at("3"), labels) << id;
    deepest = std::max(deepest, depth);
  }
  // Depth counts the node itself, so 3 means a root, a middle level and a leaf.
  EXPECT_EQ(deepest, 3u);
}

}  // namespace
}  // namespace peer::app
