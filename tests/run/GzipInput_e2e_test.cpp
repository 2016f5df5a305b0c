// Catalogs compressed with gzip load like the plain file: recognised by their
// magic bytes whatever their name, inflated into the parser as they are read,
// validated with /x as they are; damaged compressed data ends the run with an
// error that names the file.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::runtest {
namespace {

// The partner that the load tests register before the upload. Both servers of a comparison get the
// same one, so that their dumps can be equal.
const char* kSupplierName = "Kontorwaren Beispiel GmbH";
const char* kSupplierDuns = "314159265";

std::string SamplePath() { return std::string(ZORVAN_SOURCE_DIR) + "/examples/sample-catalog.xml"; }
// Lies in the corpus folder, which may be absent; the validation test skips itself then.
std::string OfficialSchema() {
  return std::string(ZORVAN_CORPUS_DIR) + "/Naugrimm__bmecat/xsd_1.2_all_in_one/bmecat_new_catalog_1_2.xsd";
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty text, not
// an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// `text` as one gzip member.
std::string Gzip(const std::string& text) {
  // The zero initialisation matters: zlib reads zalloc, zfree and opaque in deflateInit2, and null
  // there selects its own allocator.
  z_stream stream{};
  // 15 is the largest window, and the added 16 makes zlib write a gzip header and trailer instead
  // of its own format. The checks here are EXPECT and not ASSERT because ASSERT cannot be used in
  // a function that returns a value.
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // Room for the whole result, so that the single deflate call below can finish; with too little
  // room it would not return Z_STREAM_END.
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // Cuts off the unused rest of the buffer, which would otherwise follow the gzip member as zero
  // bytes.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// How the compressed file is made from the plain document.
enum class Packing { OneMember, TwoMembers };

std::string Packed(const std::string& document, Packing packing) {
  if (packing == Packing::OneMember) return Gzip(document);
  // gzip -c a >f; gzip -c b >>f: one document in two members.
  const std::size_t half = document.size() / 2;
  // Members written one after the other are a valid gzip file. A document of 1001 bytes is split
  // into 500 and 501, in the middle of whatever stands there, so a reader that stops after the
  // first member sees only half a document.
  return Gzip(document.substr(0, half)) + Gzip(document.substr(half));
}

// The words of `more` go after the fixed options. The log is the server's own, which is where the
// result's log text is expected to come from.
testsupport::RunResult Load(testsupport::TestServer& server, const std::string& path,
                            std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"/f", path, "/l", server.LogPath(), "/lo", "2"};
  args.insert(args.end(), more.begin(), more.end());
  return server.RunZorvan(args);
}

struct GzipCase {
  const char* name;
  const char* fileName;
  Packing packing;
};

// A backend that is not available skips its cases instead of failing them.
class GzipInput : public ::testing::TestWithParam<std::tuple<testsupport::TestBackend, GzipCase>> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(std::get<0>(GetParam())); }
};

// Loads the sample twice, into two servers of the same backend with the same partner, once plain
// and once packed. The plain run is the reference, so no expected dump has to be kept up to date
// when the sample changes.
TEST_P(GzipInput, GivesTheDumpOfThePlainFile) {
  const auto [backend, c] = GetParam();
  testsupport::TestServer plain(backend);
  plain.AddPartner(kSupplierName, kSupplierDuns);
  const auto plainRun = Load(plain, SamplePath());
  ASSERT_EQ(plainRun.exitCode, 0) << plainRun.log << plainRun.err;

  testsupport::TestServer packed(backend);
  packed.AddPartner(kSupplierName, kSupplierDuns);
  const std::string path = packed.WriteFile(c.fileName, Packed(ReadAll(SamplePath()), c.packing));
  const auto packedRun = Load(packed, path);
  ASSERT_EQ(packedRun.exitCode, 0) << packedRun.log << packedRun.err;
  // The packed run may not print a warning that the plain one does not.
  EXPECT_EQ(packedRun.err, plainRun.err);
  EXPECT_EQ(packed.Dump(true), plain.Dump(true));
  // The same summary counts: everything the plain file loads, the packed one loads.
  EXPECT_EQ(testsupport::WithoutClock(packedRun.out), testsupport::WithoutClock(plainRun.out));
}

// NamedXml has compressed content under a plain name, so it passes only if the content and not the
// ending decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, GzipInput,
    ::testing::Combine(testsupport::AllBackends(),
                       ::testing::Values(GzipCase{"NamedGz", "catalog.xml.gz", Packing::OneMember},
                                         GzipCase{"NamedXml", "catalog.xml", Packing::OneMember},
                                         GzipCase{"TwoMembers", "catalog.xml.gz", Packing::TwoMembers})),
    [](const ::testing::TestParamInfo<std::tuple<testsupport::TestBackend, GzipCase>>& param) {
      return testsupport::BackendName(std::get<0>(param.param)) + "_" + std::get<1>(param.param).name;
    });

// Damaged compressed data: a clear error naming the file, nothing committed.
struct DamageCase {
  const char* name;
  // Gets the intact compressed bytes and returns the damaged ones. A plain function pointer is
  // enough because the lambdas below capture nothing.
  std::string (*damage)(std::string packed);
};

class GzipDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(GzipDamage, EndsTheRunWithAnErrorAndCommitsNothing) {
  testsupport::TestServer server(testsupport::TestBackend::Sqlite);
  server.AddPartner(kSupplierName, kSupplierDuns);
  // Taken after the partner is added, so that the comparison at the end covers only what the
  // damaged run did.
  const std::string before = server.Dump();
  const std::string path =
      server.WriteFile("damaged.xml.gz", GetParam().damage(Gzip(ReadAll(SamplePath()))));
  const auto run = Load(server, path);
  EXPECT_EQ(run.exitCode, 1) << run.log;
  // The path and the "gzip: " part together show that the failure was reported by the
  // decompression and not as an XML error.
  EXPECT_NE(run.log.find("[ERROR] : Reading the xml file " + path + " failed: gzip: "), std::string::npos) << run.log;
  EXPECT_NE(run.out.find("; rolled back; "), std::string::npos) << run.out;
  EXPECT_EQ(server.Dump(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GzipDamage,
    ::testing::Values(DamageCase{"FlippedByte",
                                 [](std::string packed) {
                                   // The exclusive or with 0x55 flips four bits, so the byte
                                   // differs from before whatever its value was: 0x00 becomes
                                   // 0x55, 0x55 becomes 0x00.
                                   packed[packed.size() / 2] = static_cast<char>(packed[packed.size() / 2] ^ 0x55);
                                   return packed;
                                 }},
                      DamageCase{"CutOff", [](std::string packed) { return packed.substr(0, packed.size() / 2); }},
                      DamageCase{"OnlyTheMagic", [](std::string) { return std::string("\x1f\x8b", 2); }}),
    [](const ::testing::TestParamInfo<DamageCase>& param) { return std::string(param.param.name); });

TEST(GzipValidation, ValidatesTheCompressedDocument) {
  if (!std::filesystem::exists(OfficialSchema())) GTEST_SKIP() << "no corpus";
  testsupport::TestServer server(testsupport::TestBackend::Sqlite);
  const std::string path = server.WriteFile("catalog.xml.gz", Gzip(ReadAll(SamplePath())));
  // No partner is added on this server: the run only validates, because of /v.
  const auto valid = server.RunZorvan({"/f", path, "/x", OfficialSchema(), "/v", "/l", server.LogPath()});
  EXPECT_EQ(valid.exitCode, 0) << valid.log;
  EXPECT_NE(valid.log.find("The xml file is validated."), std::string::npos) << valid.log;

  // A schema violation inside the compressed text is found at its line.
  std::string document = ReadAll(SamplePath());
  // The first CATALOG_ID of the document; the foreign element goes directly before it. The text
  // stays well-formed, so only the schema can refuse it.
  const std::size_t at = document.find("<CATALOG_ID>");
  ASSERT_NE(at, std::string::npos);
  document.insert(at, "<NOT_IN_THE_SCHEMA/>");
  const std::string invalid = server.WriteFile("invalid.xml.gz", Gzip(document));
  const auto refused = server.RunZorvan({"/f", invalid, "/x", OfficialSchema(), "/v", "/l", server.LogPath()});
  EXPECT_EQ(refused.exitCode, 1) << refused.log;
  EXPECT_NE(refused.log.find("NOT_IN_THE_SCHEMA"), std::string::npos) << refused.log;
}

}  // namespace
}  // namespace zorvan::runtest
