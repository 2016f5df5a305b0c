#pragma once
// The program-wide objects a header test needs, made fresh for each test: a
// log written to a scratch file (every level), the store with the header's
// factory, the dispatch state and the run-wide values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/Messages.h"
#include "base/UploadLog.h"
#include "bmecat/CatalogStore.h"
#include "bmecat/RunContext.h"
#include "db/CatalogDatabase.h"
#include "db/ColumnSizes.h"
#include "header/CatalogHeader.h"
#include "header/Section.h"

namespace zorvan::header::testing {

// The column widths of the catalog server's schema for the header's keys.
inline void AddHeaderWidths(db::ColumnSizes& sizes) {
  sizes.Add("CATALOGBYLANGUAGE.LANGUAGEID", 3);
  sizes.Add("CATALOG.SUPPLIERCATALOGID", 20);
  sizes.Add("CATALOG.VERSION", 7);
  sizes.Add("CATALOG.CATALOGNAME", 100);
  sizes.Add("BUSINESSPARTNER.DUNSNUMBER", 50);
  sizes.Add("BUSINESSPARTNER.NAME", 50);
  sizes.Add("CURRENCY.CURRENCYCODE", 3);
}

class HeaderTestRun {
 public:
  explicit HeaderTestRun(Language language = Language::English)
      : messages_(language), log_(messages_), store_(sizes_, slots_),
        context_{log_, store_, dispatch_, values_, sizes_, slots_} {
    std::string pattern = ::testing::TempDir() + "/header-log-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd >= 0) close(fd);
    logPath_ = buffer.data();
    log_.Open(logPath_, false, 2);
    AddHeaderWidths(sizes_);
    store_.SetFactory(bmecat::kHeaderKind, MakeFactory(context_));
    reader_ = MakeReader(context_);
  }
  ~HeaderTestRun() {
    log_.Close();
    std::remove(logPath_.c_str());
  }

  bmecat::SectionReader& reader() { return *reader_; }
  bmecat::CatalogStore& store() { return store_; }
  bmecat::RunValues& values() { return values_; }
  bmecat::DispatchState& dispatch() { return dispatch_; }
  db::ColumnSizes& sizes() { return sizes_; }
  UploadLog& log() { return log_; }
  CatalogHeader* header() { return GetCatalogHeader(store_); }

  // A header made directly, with the widths of the schema.
  std::unique_ptr<CatalogHeader> NewHeader() {
    return std::make_unique<CatalogHeader>(log_, values_, HeaderWidths::From(sizes_));
  }

  // The log's text so far, without the timestamps: "[LEVEL] : text" lines.
  std::string LogText() const {
    std::ifstream in(logPath_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string out, line;
    while (std::getline(all, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto bracket = line.find(" [");
      out += (bracket == std::string::npos ? line : line.substr(bracket + 1)) + "\n";
    }
    return out;
  }

 private:
  MessageTable messages_;
  UploadLog log_;
  db::ColumnSizes sizes_;
  db::ConnectionSlots slots_;
  bmecat::CatalogStore store_;
  bmecat::DispatchState dispatch_;
  bmecat::RunValues values_;
  bmecat::RunContext context_;
  std::unique_ptr<bmecat::SectionReader> reader_;
  std::string logPath_;
};

}  // namespace zorvan::header::testing
