// Writes a deterministic BMEcat 1.2 document for the benchmark and the
// equivalence tests: a new catalog (T_NEW_CATALOG with a feature system, a
// group tree of 1,000 groups, N articles and their placements) or an update
// of that catalog (T_UPDATE_PRODUCTS or T_UPDATE_PRICES) that touches a share
// of its articles. The same seed and options always give the same bytes.
//
//   bench-generate --articles N [--seed S] [--kind new|products|prices]
//                  [--share PERCENT] [--feature-refs name|id] [--minified] [--bmecat 1.2|2005]
//                  [--shape plain|rich] [--out FILE]
//
// An article names its feature group by the group's name; `--feature-refs id`
// refers to it by the group's id instead. The loader finds the group either
// way and loads the feature values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "generator/CatalogWriter.h"
#include "generator/RichShape.h"

namespace {

using bench::Format;
using bench::Random;
using bench::Writer;

// Selects the transaction element Document writes; UpdatePrices also makes Article leave out
// everything but the id and the prices.
enum class Kind { NewCatalog, UpdateProducts, UpdatePrices };

// The settings of one run, filled once by ParseOptions and read-only from then on. The defaults
// give a plain 1.2 catalog of 1,000 articles.
struct Options {
  std::uint64_t articles = 1000;
  // Mixed with the article number to start each article's and each placement's own Random; it also
  // appears in CATALOG_ID.
  std::uint64_t seed = 1;
  Kind kind = Kind::NewCatalog;
  // Read by Touched alone, so it has no effect on a new catalog.
  std::uint64_t sharePercent = 10;
  bool minified = false;
  bool featureRefsById = false;
  // The document in BMEcat 2005's names (PRODUCT, SUPPLIER_PID, ...).
  bool bmecat2005 = false;
  // The rich shape: more of what an article can hold (see generator/RichShape.h).
  bool rich = false;
  // Empty means standard output.
  std::string out;
};

constexpr int kFeatureGroups = 20;
constexpr int kFeaturesPerGroup = 5;
constexpr int kManufacturers = 200;
constexpr int kTopGroups = 9;      // under the root
constexpr int kMiddleGroups = 10;  // under each top group
constexpr int kLeafGroups = 10;    // under each middle group: 1 + 9 + 90 + 900 = 1,000 groups
// The order matters: FeatureUnit reads entries 7 (KGM) and 9 (PCE) for features 1 and 3, so the
// table must keep at least ten entries.
constexpr std::string_view kUnits[] = {"C62", "PK", "BX", "PR", "RO", "SET", "MTR", "KGM", "LTR", "PCE"};
// The rich shape needs at least two entries to find a second colour that differs from the first.
constexpr std::string_view kColours[] = {"rot", "grün", "blau", "schwarz", "weiß", "gelb", "grau", "orange"};
constexpr std::string_view kMaterials[] = {"Stahl", "Kunststoff", "Holz", "Aluminium", "Papier", "Glas"};

// Article 42 becomes A0000042. Articles, references and placements all build the id here from the
// number, which is what makes them match.
std::string ArticleId(std::uint64_t number) { return Format("A%07llu", static_cast<unsigned long long>(number)); }
std::string FeatureGroupId(std::uint64_t group) { return Format("FG-%02llu", static_cast<unsigned long long>(group)); }
std::string FeatureGroupName(std::uint64_t group) {
  return Format("Merkmalgruppe %llu", static_cast<unsigned long long>(group));
}
// Group 3, feature 0 gives "Merkmal 03-1". The feature templates and the article features share
// this function, so their names agree.
std::string FeatureName(std::uint64_t group, int feature) {
  return Format("Merkmal %02llu-%d", static_cast<unsigned long long>(group), feature + 1);
}
// A feature's unit, for every second feature.
std::string_view FeatureUnit(int feature) { return feature % 2 == 1 ? kUnits[6 + feature % 4] : std::string_view(); }

// Leaf groups are numbered 1000 + top * 100 + middle * 10 + leaf.
std::uint64_t LeafGroup(Random& random) {
  // The draws stay below 9, 10 and 10, so the result runs from 1000 to 1899 and is always a leaf
  // that GroupSystem writes.
  return 1000 + random.Below(kTopGroups) * 100 + random.Below(kMiddleGroups) * 10 + random.Below(kLeafGroups);
}

// Amounts stay whole cents until they are printed, which avoids floating-point rounding. The
// two-digit padding matters: 1205 gives "12.05", not "12.5".
std::string Money(std::uint64_t cents) {
  return Format("%llu.%02llu", static_cast<unsigned long long>(cents / 100), static_cast<unsigned long long>(cents % 100));
}

void Header(Writer& w, const Options& options) {
  w.Open("HEADER");
  w.Leaf("GENERATOR_INFO", "bench-generate");
  w.Open("CATALOG");
  w.Leaf("LANGUAGE", "deu");
  // Built from the seed alone, so an update document carries the same id as the new catalog made
  // with that seed.
  w.Leaf("CATALOG_ID", Format("BENCH-%llu", static_cast<unsigned long long>(options.seed)));
  w.Leaf("CATALOG_VERSION", "1.0");
  w.Leaf("CATALOG_NAME", "Benchmark-Katalog");
  w.Open("DATETIME", "type=\"generation_date\"");
  w.Leaf("DATE", "2026-01-15");
  w.Close("DATETIME");
  w.Leaf("TERRITORY", "DE");
  w.Leaf("TERRITORY", "AT");
  // The rich prices include a CHF price for CH, so the header lists that territory too.
  if (options.rich) w.Leaf("TERRITORY", "CH");
  w.Leaf("CURRENCY", "EUR");
  w.Leaf("MIME_ROOT", "images/");
  w.Close("CATALOG");
  w.Open("SUPPLIER");
  w.Leaf("SUPPLIER_ID", "424242424", "type=\"duns\"");
  w.Leaf("SUPPLIER_NAME", "Bench Lieferant GmbH");
  w.Close("SUPPLIER");
  w.Close("HEADER");
}

// Declares the groups and features that articles refer to later. It draws nothing at random, so it
// is the same for every seed.
void FeatureSystem(Writer& w) {
  w.Open("FEATURE_SYSTEM");
  w.Leaf("FEATURE_SYSTEM_NAME", "BENCH-MERKMALE");
  w.Leaf("FEATURE_SYSTEM_DESCR", "Merkmale des Benchmark-Katalogs");
  for (int group = 0; group < kFeatureGroups; ++group) {
    w.Open("FEATURE_GROUP");
    w.Leaf("FEATURE_GROUP_ID", FeatureGroupId(static_cast<std::uint64_t>(group)));
    w.Leaf("FEATURE_GROUP_NAME", FeatureGroupName(static_cast<std::uint64_t>(group)));
    for (int feature = 0; feature < kFeaturesPerGroup; ++feature) {
      w.Open("FEATURE_TEMPLATE");
      w.Leaf("FT_NAME", FeatureName(static_cast<std::uint64_t>(group), feature));
      std::string_view unit = FeatureUnit(feature);
      // Features 0, 2 and 4 have no unit; skipping the element avoids writing an empty one.
      if (!unit.empty()) w.Leaf("FT_UNIT", unit);
      w.Leaf("FT_ORDER", std::to_string(feature + 1));
      w.Close("FEATURE_TEMPLATE");
    }
    w.Close("FEATURE_GROUP");
  }
  w.Close("FEATURE_SYSTEM");
}

// The type goes into the attribute text unescaped, so it must not contain quotes or markup
// characters.
void Group(Writer& w, std::string_view type, std::uint64_t id, std::uint64_t parent, std::uint64_t order) {
  w.Open("CATALOG_STRUCTURE", Format("type=\"%s\"", std::string(type).c_str()));
  w.Leaf("GROUP_ID", std::to_string(id));
  w.Leaf("GROUP_NAME", Format("Warengruppe %llu", static_cast<unsigned long long>(id)));
  w.Leaf("GROUP_DESCRIPTION", Format("Artikel der Warengruppe %llu", static_cast<unsigned long long>(id)));
  w.Leaf("PARENT_ID", std::to_string(parent));
  w.Leaf("GROUP_ORDER", std::to_string(order));
  w.Close("CATALOG_STRUCTURE");
}

// Writes the tree depth first, so a parent always precedes its children. The levels use separate
// id ranges: 1, then 10 to 18, 100 to 189 and 1000 to 1899.
void GroupSystem(Writer& w) {
  w.Open("CATALOG_GROUP_SYSTEM");
  w.Leaf("GROUP_SYSTEM_ID", "BENCH-GRUPPEN");
  w.Leaf("GROUP_SYSTEM_NAME", "Warengruppen");
  // One counter runs through the whole tree, so the order values go from 1 to 1000 and never
  // repeat among siblings.
  std::uint64_t order = 1;
  Group(w, "root", 1, 0, order++);
  for (std::uint64_t top = 0; top < kTopGroups; ++top) {
    std::uint64_t topId = 10 + top;
    Group(w, "node", topId, 1, order++);
    for (std::uint64_t middle = 0; middle < kMiddleGroups; ++middle) {
      // Dropping the last digit of an id gives its parent: with top 3, middle 4 and leaf 5, leaf
      // 1345 lies under 134, that under 13, and that under 1.
      std::uint64_t middleId = 100 + top * 10 + middle;
      Group(w, "node", middleId, topId, order++);
      for (std::uint64_t leaf = 0; leaf < kLeafGroups; ++leaf)
        Group(w, "leaf", 1000 + top * 100 + middle * 10 + leaf, middleId, order++);
    }
  }
  w.Close("CATALOG_GROUP_SYSTEM");
}

void Prices(Writer& w, Random& random, std::uint64_t revision) {
  // Between 50 and 50049 cents, plus 7 per revision. A product update reaches this draw at the
  // same point of the sequence as the new catalog, so its net price is exactly 7 cents higher.
  std::uint64_t net = 50 + random.Below(50000) + revision * 7;
  w.Open("ARTICLE_PRICE_DETAILS");
  w.Open("DATETIME", "type=\"valid_start_date\"");
  // An update's prices start in July instead of January; the end date stays the same.
  w.Leaf("DATE", revision ? "2026-07-01" : "2026-01-01");
  w.Close("DATETIME");
  w.Open("DATETIME", "type=\"valid_end_date\"");
  w.Leaf("DATE", "2026-12-31");
  w.Close("DATETIME");
  for (int kind = 0; kind < 2; ++kind) {
    w.Open("ARTICLE_PRICE", kind == 0 ? "price_type=\"net_list\"" : "price_type=\"gros_list\"");
    // The gross price adds the 19 percent that TAX states, and the division drops fractions of a
    // cent: 1005 net gives 1195, written as "11.95".
    w.Leaf("PRICE_AMOUNT", Money(kind == 0 ? net : net * 119 / 100));
    w.Leaf("PRICE_CURRENCY", "EUR");
    w.Leaf("TAX", "0.19");
    w.Leaf("TERRITORY", "DE");
    w.Leaf("TERRITORY", "AT");
    w.Close("ARTICLE_PRICE");
  }
  w.Close("ARTICLE_PRICE_DETAILS");
}

// One article; `revision` > 0 marks the changed texts of an update.
void Article(Writer& w, const Options& options, std::uint64_t number, std::string_view mode, std::uint64_t revision) {
  // Each article draws from a sequence of its own, so that an update
  // document repeats what it does not change.
  Random random(options.seed * 1000003 + number);
  std::string id = ArticleId(number);
  // These five draws are made for every kind and shape, before any branch. Adding, removing or
  // reordering a draw changes the values drawn after it, and with them the documents of existing
  // seeds.
  std::uint64_t manufacturer = random.Below(kManufacturers);
  std::uint64_t featureGroup = random.Below(kFeatureGroups);
  std::string_view unit = kUnits[random.Below(std::size(kUnits))];
  // The index is kept beside the name because the rich shape counts on from it to pick the second
  // colour.
  std::uint64_t colourIndex = random.Below(std::size(kColours));
  std::string_view colour = kColours[colourIndex];
  std::string_view material = kMaterials[random.Below(std::size(kMaterials))];

  w.Open("ARTICLE", Format("mode=\"%s\"", std::string(mode).c_str()));
  w.Leaf("SUPPLIER_AID", id);
  // A price update skips descriptions, features and order details and goes straight on to the
  // prices.
  if (options.kind != Kind::UpdatePrices) {
    w.Open("ARTICLE_DETAILS");
    std::string text = Format("Artikel %s aus %s, %s", id.c_str(), std::string(material).c_str(),
                              std::string(colour).c_str());
    // The long description starts with this text, so the suffix " (Stand 1)" changes both
    // descriptions of an updated article.
    if (revision) text += Format(" (Stand %llu)", static_cast<unsigned long long>(revision));
    w.Leaf("DESCRIPTION_SHORT", text);
    w.Leaf("DESCRIPTION_LONG", text + ". Robuste Ausführung für den täglichen Einsatz im Büro und in der Werkstatt; "
                                      "geprüft nach Werksnorm, Lieferung einzeln verpackt.");
    // These calls draw from the article's own sequence, so a rich article shares the five draws
    // above with its plain form, but the numbers drawn later differ.
    if (options.rich) bench::RichIdentifiers(w, random, id);
    // Manufacturer 7 and article 42 give "M007-0000042"; the article number keeps the value unique
    // within the catalog.
    w.Leaf("MANUFACTURER_AID", Format("M%03llu-%07llu", static_cast<unsigned long long>(manufacturer),
                                      static_cast<unsigned long long>(number)));
    w.Leaf("MANUFACTURER_NAME", Format("W%03llu Werke", static_cast<unsigned long long>(manufacturer)));
    if (options.rich) bench::RichDetails(w, random);
    w.Close("ARTICLE_DETAILS");
    w.Open("ARTICLE_FEATURES");
    w.Leaf("REFERENCE_FEATURE_SYSTEM_NAME", "BENCH-MERKMALE");
    if (options.featureRefsById)
      w.Leaf("REFERENCE_FEATURE_GROUP_ID", FeatureGroupId(featureGroup));
    else
      w.Leaf("REFERENCE_FEATURE_GROUP_NAME", FeatureGroupName(featureGroup));
    for (int feature = 0; feature < kFeaturesPerGroup; ++feature) {
      w.Open("FEATURE");
      w.Leaf("FNAME", FeatureName(featureGroup, feature));
      // Features 0 and 1 repeat the colour and material of the description. The other three are
      // numbers from 1 to 500, raised by the revision in an update.
      if (feature == 0) {
        w.Leaf("FVALUE", colour);
        // A second colour, never the first one again.
        if (options.rich)
          w.Leaf("FVALUE", kColours[(colourIndex + 1 + random.Below(std::size(kColours) - 1)) % std::size(kColours)]);
      } else if (feature == 1)
        w.Leaf("FVALUE", material);
      else
        w.Leaf("FVALUE", std::to_string(1 + random.Below(500) + revision));
      // Taken from the same function as FT_UNIT, so an article's unit always agrees with its
      // feature template.
      std::string_view featureUnit = FeatureUnit(feature);
      if (!featureUnit.empty()) w.Leaf("FUNIT", featureUnit);
      w.Close("FEATURE");
    }
    w.Close("ARTICLE_FEATURES");
    w.Open("ARTICLE_ORDER_DETAILS");
    w.Leaf("ORDER_UNIT", unit);
    w.Leaf("CONTENT_UNIT", unit);
    w.Leaf("NO_CU_PER_OU", "1");
    w.Leaf("PRICE_QUANTITY", "1");
    // With the interval below, a rich article is ordered in steps of five: 5, 10, 15 and so on.
    w.Leaf("QUANTITY_MIN", options.rich ? "5" : "1");
    if (options.rich) w.Leaf("QUANTITY_INTERVAL", "5");
    w.Close("ARTICLE_ORDER_DETAILS");
  }
  if (options.rich) {
    bench::RichPrices(w, random, revision);
    if (options.kind != Kind::UpdatePrices) {
      bench::RichMime(w, id);
      std::vector<std::string> targets;
      // The offset added to the number lies between 1 and articles - 1, so the wrapped result is
      // never the article itself: with 10 articles, number 8 and draw 3, it is 12 % 10 = 2. A
      // catalog of one article gets no targets.
      for (int i = 0; i < 3 && options.articles > 1; ++i)
        targets.push_back(ArticleId((number + 1 + random.Below(options.articles - 1)) % options.articles));
      bench::RichReferences(w, targets);
    }
  } else {
    Prices(w, random, revision);
  }
  // The plain shape gets one picture and one reference; the rich branch above has already written
  // its own.
  if (!options.rich && options.kind != Kind::UpdatePrices) {
    w.Open("MIME_INFO");
    w.Open("MIME");
    w.Leaf("MIME_TYPE", "image/jpeg");
    w.Leaf("MIME_SOURCE", Format("%s.jpg", id.c_str()));
    w.Leaf("MIME_DESCR", Format("Abbildung %s", id.c_str()));
    w.Leaf("MIME_PURPOSE", "normal");
    w.Close("MIME");
    w.Close("MIME_INFO");
    // A reference to another article of the catalog, before or after this
    // one, so that some references have to wait for their target.
    std::uint64_t target = options.articles > 1 ? (number + 1 + random.Below(options.articles - 1)) % options.articles
                                                : number;
    // With a single article the reference points back at that article. In an update the target may
    // be an article the document does not contain, because it is drawn from the whole catalog.
    w.Open("ARTICLE_REFERENCE", "type=\"accessories\"");
    w.Leaf("ART_ID_TO", ArticleId(target));
    w.Close("ARTICLE_REFERENCE");
  }
  w.Close("ARTICLE");
}

// Starts a sequence from the seed and number with another multiplier than Article's, so an
// article's groups do not depend on how many draws Article makes.
void Placement(Writer& w, const Options& options, std::uint64_t number) {
  Random random(options.seed * 7919 + number);
  std::vector<std::uint64_t> groups{LeafGroup(random)};
  // The rich shape places an article in a second leaf group as well.
  if (options.rich) {
    std::uint64_t second = LeafGroup(random);
    // Both draws can hit the same leaf; the article then keeps one placement instead of a
    // duplicate.
    if (second != groups.front()) groups.push_back(second);
  }
  for (std::uint64_t group : groups) {
    w.Open("ARTICLE_TO_CATALOGGROUP_MAP");
    w.Leaf("ART_ID", ArticleId(number));
    w.Leaf("CATALOG_GROUP_ID", std::to_string(group));
    w.Close("ARTICLE_TO_CATALOGGROUP_MAP");
  }
}

// Whether an update touches the article: every article whose number falls in
// the share, spread over the catalog.
bool Touched(const Options& options, std::uint64_t number) {
  // The multiplier ends in 61, which shares no factor with 100, so any hundred consecutive numbers
  // give each remainder once and exactly sharePercent of them pass. With a share of 10, number 5
  // gives 5 and is touched, number 1 gives 61 and is not. A share of 0 touches none, 100 all.
  return (number * 2654435761ULL) % 100 < options.sharePercent;
}

// Definitions come before their uses: the feature system and groups, then the articles, then the
// placements that join articles to groups.
void Document(Writer& w, const Options& options) {
  w.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  // Raw adds no line break of its own, and the minified form must not get one.
  if (!options.minified) w.Raw("\n");
  // The namespace and version are chosen here, but the element names are translated inside the
  // Writer; main gives both the same option.
  w.Open("BMECAT", options.bmecat2005
                       ? "version=\"2005\" xmlns=\"http://www.bmecat.org/bmecat/2005\""
                       : "version=\"1.2\" xmlns=\"http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog\"");
  Header(w, options);
  switch (options.kind) {
    case Kind::NewCatalog:
      w.Open("T_NEW_CATALOG");
      FeatureSystem(w);
      GroupSystem(w);
      for (std::uint64_t n = 0; n < options.articles; ++n) Article(w, options, n, "new", 0);
      // A second pass over the articles, so that the first placement comes after the last article.
      for (std::uint64_t n = 0; n < options.articles; ++n) Placement(w, options, n);
      w.Close("T_NEW_CATALOG");
      break;
    case Kind::UpdateProducts:
      w.Open("T_UPDATE_PRODUCTS", "prev_version=\"1\"");
      // Runs over the whole catalog's numbers and skips the untouched ones, so --articles must be
      // the size of the original catalog, not the number of updates wanted.
      for (std::uint64_t n = 0; n < options.articles; ++n)
        if (Touched(options, n)) Article(w, options, n, "update", 1);
      w.Close("T_UPDATE_PRODUCTS");
      break;
    case Kind::UpdatePrices:
      w.Open("T_UPDATE_PRICES", "prev_version=\"1\"");
      for (std::uint64_t n = 0; n < options.articles; ++n)
        if (Touched(options, n)) Article(w, options, n, "update", 1);
      w.Close("T_UPDATE_PRICES");
      break;
  }
  w.Close("BMECAT");
  // Hands over the text still buffered, which leaves the Writer's destructor nothing to write.
  w.Flush();
}

// Never returns, so callers need no error path after it. Exit status 2 marks a wrong command line;
// main returns 1 when writing fails.
[[noreturn]] void Usage(const char* problem) {
  std::fprintf(stderr,
               "bench-generate: %s\n"
               "usage: bench-generate --articles N [--seed S] [--kind new|products|prices] [--share PERCENT]\n"
               "                      [--feature-refs name|id] [--minified] [--bmecat 1.2|2005]\n"
               "                      [--shape plain|rich] [--out FILE]\n",
               problem);
  std::exit(2);
}

std::uint64_t Number(const char* text, const char* option) {
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  // Refuses an empty text, trailing characters as in "12x", and a leading minus, which strtoull
  // would accept and wrap to a huge value.
  if (!*text || *end || text[0] == '-') Usage((std::string("not a number for ") + option).c_str());
  return value;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    // Moves i on to the option's argument, so a branch must call it exactly once; a second call
    // would consume the next option.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage((std::string(word) + " needs a value").c_str());
      return argv[++i];
    };
    if (word == "--articles") {
      options.articles = Number(value(), "--articles");
    } else if (word == "--seed") {
      options.seed = Number(value(), "--seed");
    } else if (word == "--share") {
      options.sharePercent = Number(value(), "--share");
      if (options.sharePercent > 100) Usage("--share is a percentage (0 to 100)");
    } else if (word == "--kind") {
      std::string_view kind = value();
      if (kind == "new")
        options.kind = Kind::NewCatalog;
      else if (kind == "products")
        options.kind = Kind::UpdateProducts;
      else if (kind == "prices")
        options.kind = Kind::UpdatePrices;
      else
        Usage("--kind is new, products or prices");
    } else if (word == "--feature-refs") {
      std::string_view refs = value();
      if (refs != "name" && refs != "id") Usage("--feature-refs is name or id");
      options.featureRefsById = refs == "id";
    } else if (word == "--bmecat") {
      std::string_view version = value();
      if (version != "1.2" && version != "2005") Usage("--bmecat is 1.2 or 2005");
      options.bmecat2005 = version == "2005";
    } else if (word == "--shape") {
      std::string_view shape = value();
      if (shape != "plain" && shape != "rich") Usage("--shape is plain or rich");
      options.rich = shape == "rich";
    } else if (word == "--minified") {
      options.minified = true;
    } else if (word == "--out") {
      options.out = value();
    } else {
      Usage((std::string("unknown option ") + std::string(word)).c_str());
    }
  }
  // Checked after the loop because the two options may come in either order. Name2005 has no
  // entries for rich elements such as BUYER_AID, which would keep their 1.2 names.
  if (options.rich && options.bmecat2005) Usage("--shape rich is written in BMEcat 1.2 only");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  // Opened only after the options are accepted, so a wrong command line does not truncate an
  // existing file. Binary mode keeps line ends the same on every platform.
  std::FILE* file = options.out.empty() ? stdout : std::fopen(options.out.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "bench-generate: cannot write %s: %s\n", options.out.c_str(), std::strerror(errno));
    return 1;
  }
  try {
    // Lives only inside this block, so its buffer is emptied before the file is flushed and closed
    // below.
    Writer writer(file, options.minified, options.bmecat2005);
    Document(writer, options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench-generate: %s\n", error.what());
    return 1;
  }
  // A successful fwrite may only have filled the C library's buffer, so an error such as a full
  // disk can first show here. Standard output is flushed but not closed.
  if (std::fflush(file) != 0 || (file != stdout && std::fclose(file) != 0)) {
    std::fprintf(stderr, "bench-generate: cannot write %s\n", options.out.c_str());
    return 1;
  }
  return 0;
}
