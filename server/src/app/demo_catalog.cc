/*
 * Generates a repeatable list of articles from a JSON section. generate checks the section first
 * and throws on a bad entry, then splits the count among the families by weight and draws each
 * article from one shared random sequence, so an added, removed or reordered draw changes the
 * articles after it. Lookups by id and by supplier depend on articles keeping their positions.
 * demo_catalog_of caches the result and generates again only when the section differs from the
 * last one.
 */
#include "app/demo_catalog.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>
#include <set>

namespace peer::app {

namespace {

using json = nlohmann::json;

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // n divides, so it must not be zero; callers with a list that may be empty test it first.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // The top 53 bits over 2^53, the precision of a double, give a value from 0 up to but not
  // including 1.
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

 private:
  std::uint64_t state_;
};

// A checked entry of the families list: names, variants and sizes are not empty, while the three
// id lists may be.
struct Family {
  std::string prefix;
  std::uint32_t classification_id = 0;
  std::uint32_t unit_id = 0;
  std::uint32_t category_id = 0;
  double cost_low = 0;
  double cost_high = 0;
  double weight = 0;
  std::vector<std::string> names, variants, sizes;
  std::vector<std::uint32_t> suppliers, lines, subcategories;
};

// Does not return, so the checks below may use an iterator right after testing it.
[[noreturn]] void fail(const std::string& what) { throw DemoCatalogError("article_catalog: " + what); }

// A whole number from 0 to the maximum, written either way JSON keeps integers.
bool whole(const json& v, std::uint64_t maximum) {
  // Unsigned is tested first because a value above INT64_MAX would turn negative when read as
  // signed.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= maximum;
  return v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
         static_cast<std::uint64_t>(v.get<std::int64_t>()) <= maximum;
}

bool positive_id(const json& v) { return whole(v, UINT32_MAX) && v.get<std::uint64_t>() != 0; }

std::vector<std::string> texts(const json& f, const char* key, const std::string& where, bool required) {
  const auto it = f.find(key);
  if (it == f.end() || !it->is_array()) fail(where + " needs a list " + key);
  std::vector<std::string> out;
  for (const json& v : *it) {
    if (!v.is_string() || v.get_ref<const std::string&>().empty())
      fail(where + " " + key + " holds a non-text");
    out.push_back(v.get<std::string>());
  }
  if (required && out.empty()) fail(where + " " + key + " is empty");
  return out;
}

std::vector<std::uint32_t> ids(const json& f, const char* key, const std::string& where) {
  const auto it = f.find(key);
  if (it == f.end()) return {};
  if (!it->is_array()) fail(where + " " + key + " is not a list");
  std::vector<std::uint32_t> out;
  for (const json& v : *it) {
    if (!positive_id(v)) fail(where + " " + key + " holds an invalid id");
    out.push_back(v.get<std::uint32_t>());
  }
  return out;
}

std::uint32_t id_of(const json& f, const char* key, const std::string& where) {
  const auto it = f.find(key);
  if (it == f.end() || !positive_id(*it)) fail(where + " needs a positive id " + key);
  return it->get<std::uint32_t>();
}

Family family_of(const json& f, std::size_t index) {
  const std::string where = "family " + std::to_string(index + 1);
  if (!f.is_object()) fail(where + " is not an object");
  Family out;
  const auto prefix = f.find("prefix");
  if (prefix == f.end() || !prefix->is_string() || prefix->get_ref<const std::string&>().empty())
    fail(where + " needs a code prefix");
  out.prefix = prefix->get<std::string>();
  out.classification_id = id_of(f, "classification_id", where);
  out.unit_id = id_of(f, "unit_id", where);
  out.category_id = id_of(f, "category_id", where);
  const auto cost = f.find("cost");
  if (cost == f.end() || !cost->is_array() || cost->size() != 2 || !(*cost)[0].is_number() ||
      !(*cost)[1].is_number())
    fail(where + " needs a cost range [low, high]");
  out.cost_low = (*cost)[0].get<double>();
  out.cost_high = (*cost)[1].get<double>();
  // Written as a negation so that a NaN fails too; cost_between divides by low.
  if (!(out.cost_low > 0) || out.cost_high < out.cost_low) fail(where + " cost range is not 0 < low <= high");
  const auto weight = f.find("weight");
  if (weight == f.end() || !weight->is_number() || !(weight->get<double>() > 0))
    fail(where + " needs a positive weight");
  out.weight = weight->get<double>();
  out.names = texts(f, "names", where, true);
  out.variants = texts(f, "variants", where, true);
  out.sizes = texts(f, "sizes", where, true);
  out.suppliers = ids(f, "suppliers", where);
  out.lines = ids(f, "line_ids", where);
  out.subcategories = ids(f, "commercial_subcategory_ids", where);
  return out;
}

// Share of the count per family, by weight; the remainder goes to the largest fractions.
std::vector<std::size_t> shares(const std::vector<Family>& families, std::size_t count) {
  double total = 0;
  for (const Family& f : families) total += f.weight;
  std::vector<std::size_t> out(families.size());
  std::vector<std::pair<double, std::size_t>> fractions;
  std::size_t given = 0;
  for (std::size_t i = 0; i < families.size(); ++i) {
    // For a count of 10 and weights 3, 2, 2 the exact shares are 4.29, 2.86, 2.86 and the floors
    // 4, 2, 2; the two left over go to the second and third family, giving 4, 3, 3.
    const double exact = static_cast<double>(count) * families[i].weight / total;
    out[i] = static_cast<std::size_t>(std::floor(exact));
    given += out[i];
    fractions.emplace_back(exact - std::floor(exact), i);
  }
  // Stable, so equal fractions keep the families' order.
  std::stable_sort(fractions.begin(), fractions.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t k = 0; given < count; ++k, ++given) out[fractions[k % fractions.size()].second] += 1;
  return out;
}

// Prices keep cents, and tenths of a cent below ten cents (caps, labels, capsules).
double cost_between(Random& random, double low, double high) {
  // Spread evenly on a logarithmic scale: from 1 to 100, a draw of 0.5 gives 10, so cheap prices
  // are not crowded out by dear ones.
  const double value = low * std::pow(high / low, random.unit());
  const double step = value < 0.1 ? 10000.0 : 100.0;
  // 3.456 becomes 3.46 and 0.03456 becomes 0.0346; the lower limit keeps a tiny price from
  // rounding to zero.
  return std::max(1.0 / step, std::round(value * step) / step);
}

std::string padded_number(std::size_t n) {
  // 42 becomes 00042; a number of six digits stays as it is.
  std::string digits = std::to_string(n);
  return std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
}

}  // namespace

DemoCatalog DemoCatalog::generate(const json& section) {
  DemoCatalog catalog;
  // A null section is no error: the catalog is empty.
  if (section.is_null()) return catalog;
  if (!section.is_object()) fail("is not an object");
  const auto seed = section.find("seed");
  const auto count = section.find("count");
  if (seed == section.end() || !whole(*seed, UINT64_MAX)) fail("needs an unsigned seed");
  if (count == section.end() || !whole(*count, 1000000)) fail("needs a count of at most 1000000");
  const auto list = section.find("families");
  if (list == section.end() || !list->is_array() || list->empty()) fail("needs a list of families");
  std::vector<Family> families;
  std::set<std::string> prefixes;
  for (std::size_t i = 0; i < list->size(); ++i) {
    families.push_back(family_of((*list)[i], i));
    // Numbering restarts at 1 in each family, so equal prefixes would repeat codes.
    if (!prefixes.insert(families.back().prefix).second)
      fail("code prefix " + families.back().prefix + " repeats");
  }

  Random random(seed->get<std::uint64_t>());
  const std::vector<std::size_t> per_family = shares(families, count->get<std::size_t>());
  for (std::size_t fi = 0; fi < families.size(); ++fi) {
    const Family& f = families[fi];
    // Every name, variant and size combination once, in a seeded order, before any repeats.
    const std::size_t combinations = f.names.size() * f.variants.size() * f.sizes.size();
    std::vector<std::size_t> order(combinations);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Shuffles from the end with below() rather than std::shuffle, whose result may differ between
    // standard libraries.
    for (std::size_t i = combinations; i > 1; --i) std::swap(order[i - 1], order[random.below(i)]);
    for (std::size_t k = 0; k < per_family[fi]; ++k) {
      const std::size_t c = order[k % combinations];
      DemoArticle a;
      // Counted across families, since find() takes an id as a position plus one.
      a.id = static_cast<std::uint32_t>(catalog.articles_.size() + 1);
      a.code = f.prefix + padded_number(k + 1);
      // c is split like a number of mixed base: with 3 variants and 4 sizes, 17 gives name 1,
      // variant 1 and size 1, counted from 0.
      a.description = f.names[c / (f.variants.size() * f.sizes.size())] + " " +
                      f.variants[(c / f.sizes.size()) % f.variants.size()] + " " +
                      f.sizes[c % f.sizes.size()];
      // With 24 combinations, k = 24 starts the second round and gets versione 2.
      if (k >= combinations) a.description += " - versione " + std::to_string(k / combinations + 1);
      a.unit_id = f.unit_id;
      a.unit_cost = cost_between(random, f.cost_low, f.cost_high);
      a.classification_id = f.classification_id;
      a.category_id = f.category_id;
      // An empty list leaves the field at its default and takes no draw.
      if (!f.lines.empty()) a.line_id = f.lines[random.below(f.lines.size())];
      if (!f.subcategories.empty())
        a.commercial_subcategory_id = f.subcategories[random.below(f.subcategories.size())];
      if (!f.suppliers.empty()) {
        // A copy, because the swaps reorder it. Each pick comes from the positions not yet taken,
        // which gives one to three different positions, or fewer when the pool is shorter.
        std::vector<std::uint32_t> pool = f.suppliers;
        const std::size_t n = 1 + random.below(std::min<std::size_t>(3, pool.size()));
        for (std::size_t s = 0; s < n; ++s) {
          const std::size_t pick = s + random.below(pool.size() - s);
          std::swap(pool[s], pool[pick]);
          a.supplier_ids.push_back(pool[s]);
        }
      }
      catalog.articles_.push_back(std::move(a));
    }
  }
  // The index holds positions rather than pointers, which stay right when the catalog is copied or
  // moved.
  for (std::size_t i = 0; i < catalog.articles_.size(); ++i) {
    for (const std::uint32_t s : catalog.articles_[i].supplier_ids) catalog.by_supplier_[s].push_back(i);
  }
  return catalog;
}

const DemoArticle* DemoCatalog::find(std::uint32_t id) const {
  // Ids are the positions from 1.
  if (id == 0 || id > articles_.size()) return nullptr;
  return &articles_[id - 1];
}

std::vector<const DemoArticle*> DemoCatalog::supplied_by(std::uint32_t supplier_id) const {
  std::vector<const DemoArticle*> out;
  const auto it = by_supplier_.find(supplier_id);
  if (it == by_supplier_.end()) return out;
  for (const std::size_t i : it->second) out.push_back(&articles_[i]);
  return out;
}

std::shared_ptr<const DemoCatalog> demo_catalog_of(const json& document) {
  static std::mutex mutex;
  static const json no_section;
  static json section_seen;
  static std::shared_ptr<const DemoCatalog> cached;
  const auto it = document.find("article_catalog");
  const json& section = it == document.end() ? no_section : *it;
  // Held while generating, so that callers arriving together wait for one catalog instead of each
  // building it.
  const std::lock_guard<std::mutex> lock(mutex);
  // The null test is needed on the first call: with no section, both sides of the comparison are
  // null and equal.
  if (cached == nullptr || section != section_seen) {
    // Generated before anything is replaced: a malformed section leaves the previous catalog.
    cached = std::make_shared<const DemoCatalog>(DemoCatalog::generate(section));
    section_seen = section;
  }
  // Callers share ownership, so an older catalog lives on while someone still holds it.
  return cached;
}

}  // namespace peer::app
