// The upload driver: opens the catalog database, reads the document through
// the section readers into it inside the run's one transaction, and commits or
// rolls back.
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "articles/Section.h"
#include "bmecat/Dispatcher.h"
#include "bmecat/DocumentReader.h"
#include "db/ConnectionLost.h"
#include "db/DbError.h"
#include "features/Section.h"
#include "groupmap/Section.h"
#include "groups/Section.h"
#include "header/Section.h"
#include "run/MessageIds.h"
#include "run/Program.h"
#include "run/StopSignals.h"

namespace zorvan {
namespace {

// The readers of the five sections, alive for one parse.
struct SectionSet {
  std::unique_ptr<bmecat::SectionReader> header, features, groups, articles, groupMap;

  bmecat::SectionReaders Readers() const {
    return {header.get(), features.get(), groups.get(), articles.get(), groupMap.get()};
  }
};

void RegisterFactory(bmecat::CatalogStore& store, int kind, bmecat::CatalogStore::Factory factory) {
  if (factory) store.SetFactory(kind, std::move(factory));
}

SectionSet MakeSections(bmecat::RunContext& context) {
  RegisterFactory(context.store, bmecat::kHeaderKind, header::MakeFactory(context));
  RegisterFactory(context.store, bmecat::kFeatureSystemKind, features::MakeFactory(context));
  RegisterFactory(context.store, bmecat::kGroupsKind, groups::MakeFactory(context));
  RegisterFactory(context.store, bmecat::kArticleKind, articles::MakeFactory(context));
  RegisterFactory(context.store, bmecat::kGroupMapKind, groupmap::MakeFactory(context));
  SectionSet sections;
  sections.header = header::MakeReader(context);
  sections.features = features::MakeReader(context);
  sections.groups = groups::MakeReader(context);
  sections.articles = articles::MakeReader(context);
  sections.groupMap = groupmap::MakeReader(context);
  return sections;
}

// The parse runs ahead on a thread of its own unless the optimisations are
// switched off (the comparing tests run both ways).
bmecat::ReadMode ReadModeOf(const db::DatabaseOptions& options) {
  return options.optimize ? bmecat::ReadMode::ReadAhead : bmecat::ReadMode::Sequential;
}

std::int64_t ArticlesSaved(const bmecat::RunCounters& counters) {
  return counters.articlesInserted + counters.articlesUpdated + counters.articlesDeleted + counters.articlesDisabled;
}

}  // namespace

Program::UploadResult Program::UploadCatalog(const std::string& fileName, ui::ProgressWindow* progress,
                                            ValidationInLoad* validation) {
  const StopSignals signals;
  const auto start = std::chrono::steady_clock::now();

  LoadOutcome outcome = validation != nullptr ? LoadValidatedPass(fileName, progress, *validation)
                                              : LoadFirstPass(fileName, progress);
  if (outcome == LoadOutcome::NotValid) {
    if (progress != nullptr) progress->Close();
    connections_ = {};
    return UploadResult::NotValid;
  }
  if (outcome == LoadOutcome::NotStarted) return UploadResult::NotCommitted;
  if (outcome == LoadOutcome::Redo) {
    // What the spoiled pass reported is void for the report as well.
    log_.ForgetReportEntries();
    // A statement was refused in the optimistic transaction, which has been
    // rolled back: nothing of it stays, in the database or in the log. The
    // run is done again from the start of the document with every statement
    // guarded, so that each refusal has the messages and the outcome it has
    // in a guarded run.
    log_.ForgetErrors();
    ResetRun();
    db::DatabaseOptions guarded = databaseOptions_;
    guarded.optimistic = false;
    outcome = LoadDocument(fileName, progress, guarded);
    if (outcome == LoadOutcome::NotStarted) return UploadResult::NotCommitted;
  }
  // A dry run that would have committed counts as one that did, for the
  // exit status; the report and the summary say what was done.
  const bool committed = outcome == LoadOutcome::Committed || outcome == LoadOutcome::DryRun;
  switch (outcome) {
    case LoadOutcome::Committed: reportOutcome_ = ReportOutcome::Committed; break;
    case LoadOutcome::DryRun: reportOutcome_ = ReportOutcome::DryRun; break;
    case LoadOutcome::CommitUnknown: reportOutcome_ = ReportOutcome::CommitUnknown; break;
    default:
      reportOutcome_ = parameters_.dryRun ? ReportOutcome::DryRunRolledBack : ReportOutcome::RolledBack;
      break;
  }

  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  log_.WriteMessage(kProgress, msg::kElapsedTime, elapsed);
  // The progress line ends before the summary, which may go to the same
  // terminal.
  if (progress != nullptr) progress->Close();
  WriteRunSummary(outcome, elapsed);
  connections_ = {};
  return committed ? UploadResult::Committed : UploadResult::NotCommitted;
}

Program::LoadOutcome Program::LoadFirstPass(const std::string& fileName, ui::ProgressWindow* progress) {
  // Only an optimistic transaction can be spoiled and done again.
  if (!databaseOptions_.optimize || !databaseOptions_.optimistic)
    return LoadDocument(fileName, progress, databaseOptions_);
  if (!log_.Appending()) {
    // A log this run emptied is its own: the first pass writes it as it
    // goes (a stopped run keeps what it wrote), and a pass done again is
    // taken back from it.
    const long logStart = log_.Position();
    const LoadOutcome outcome = LoadDocument(fileName, progress, databaseOptions_);
    if (outcome == LoadOutcome::Redo) log_.Rewind(logStart);
    return outcome;
  }
  // A log appended to may be one that other runs append to as well (a
  // running log): what the first pass logs stays out of it until the pass's
  // outcome is known, so that the file is only ever appended to. A pass done
  // again says nothing; whatever way a pass ends otherwise, what it logged
  // is written.
  struct HeldRecords {
    UploadLog& log;
    bool discard = false;
    ~HeldRecords() {
      if (discard) {
        log.Discard();
      } else {
        log.Release();
      }
    }
  } held{log_};
  log_.Hold();
  const LoadOutcome outcome = LoadDocument(fileName, progress, databaseOptions_);
  held.discard = outcome == LoadOutcome::Redo;
  return outcome;
}

void Program::ResetRun() {
  // The validation before the upload is not done again: its flags stay.
  const bool validationRunning = values_.validationRunning;
  const bool validationErrorsReported = values_.validationErrorsReported;
  values_ = bmecat::RunValues{};
  values_.validationRunning = validationRunning;
  values_.validationErrorsReported = validationErrorsReported;
  store_.Clear();
  dispatch_ = bmecat::DispatchState{};
  connections_ = {};
  log_.EndRecord();
}

Program::LoadOutcome Program::LoadDocument(const std::string& fileName, ui::ProgressWindow* progress,
                                           const db::DatabaseOptions& options,
                                           bmecat::StreamValidation* validation) {
  db::CatalogDatabase database(log_, configuration_);
  database.SetOptions(options);
  if (Failed(database.Open())) {
    // The run's END follows once the run mode has shown its completion box.
    log_.WriteMessage(kError, msg::kDatabaseInitFailed);
    return LoadOutcome::NotStarted;
  }

  bool parseSucceeded = true;
  std::string failure;  // what stopped the run, when something did
  values_.document = bmecat::DocumentSource{fileName, {}};
  try {
    // The first use of the connections: both are opened, and the catalog
    // connection starts the run's transaction.
    columnSizes_ = db::ReadColumnSizes(database, log_);
    // A common database that could not be reached is not tried again: its
    // failure is already in the log.
    const std::string commonFailure = database.ConnectFailure(db::kCommonConnection);
    connections_.catalog = database.GetConnection(db::kCatalogConnection);
    connections_.common = commonFailure.empty() ? database.GetConnection(db::kCommonConnection) : nullptr;
    if (connections_.catalog == nullptr) {
      // Without the catalog connection no section could be written: the
      // document is not read at all, and the run ends with its rollback,
      // which reports that the connection is not open.
      log_.WriteMessage(kError, msg::kCatalogConnectionMissing);
      parseSucceeded = false;
    } else if (connections_.common == nullptr) {
      // Without the common database no supplier or currency can be found
      // and no column width is known: reading the document would only end
      // in a misleading message about its header.
      parseSucceeded = false;
      failure = FormatText(messages_.Text(msg::kCommonDatabaseUnreachable),
                           database.ConnectFailure(db::kCommonConnection));
    } else {
      SectionSet sections = MakeSections(context_);
      bmecat::Dispatcher dispatcher(context_, sections.Readers());
      bmecat::ParseProgress parseProgress;
      // Every MiB of the document: a signal stops the run here.
      parseProgress.onBytes = [this, progress](std::uint64_t bytesRead, std::uint64_t totalBytes) {
        if (const int signal = StopSignals::Received()) throw RunStopped(signal);
        if (progress != nullptr) progress->Update(bytesRead, totalBytes, ArticlesSaved(values_.counters));
      };
      if (!bmecat::ParseDocument(fileName, &dispatcher, log_, parseProgress, ReadModeOf(options), validation))
        parseSucceeded = false;
    }
  } catch (const db::ConnectionLost& lost) {
    parseSucceeded = false;
    failure = LostConnectionText(lost);
  } catch (const RunStopped& stopped) {
    parseSucceeded = false;
    failure = FormatText(messages_.Text(msg::kStoppedBySignal), StopSignals::NameOf(stopped.signal()));
  } catch (const db::DbError& error) {
    parseSucceeded = false;
    failure = FormatText(messages_.Text(msg::kDatabaseFailure), error.driverText(), error.sqlState(), error.sql());
  } catch (const std::bad_alloc&) {
    parseSucceeded = false;
    failure = messages_.Text(msg::kOutOfMemory);
  } catch (const std::exception& error) {
    parseSucceeded = false;
    failure = FormatText(messages_.Text(msg::kUploadFailure), std::string(error.what()));
  }

  // References still waiting belong to this run's connection; drop them
  // before it goes away.
  values_.deferredReferences.clear();

  // A document that failed the validation in the pass is never committed,
  // nor done again: what the load did or reported goes.
  if (validation != nullptr && values_.validationErrorsReported) {
    database.Rollback();
    return LoadOutcome::RolledBack;
  }

  // A signal after the last look (in the group map at the end, say): the
  // run is not committed.
  if (failure.empty() && StopSignals::Received() != 0) {
    parseSucceeded = false;
    failure = FormatText(messages_.Text(msg::kStoppedBySignal), StopSignals::NameOf(StopSignals::Received()));
  }
  const bool stopped = StopSignals::Received() != 0;

  // A spoiled optimistic transaction: whatever this attempt reported is void
  // (a stopped run is rolled back all the same).
  if (!stopped && connections_.catalog != nullptr && connections_.catalog->TransactionNeedsRedo()) {
    database.Rollback();
    connections_ = {};
    return LoadOutcome::Redo;
  }

  if (!failure.empty()) ReportFailure(failure);

  bool committed = false;
  if (parseSucceeded && values_.runSucceeded && parameters_.dryRun) {
    // Everything was written and every held row sent (the redo check above):
    // the load would commit. A dry run takes it all back instead.
    log_.EndRecord();
    database.Rollback();
    return LoadOutcome::DryRun;
  }
  if (parseSucceeded && values_.runSucceeded) {
    // A commit that failed leaves nothing loaded: the run must not say it did.
    try {
      committed = !Failed(database.Commit()) && database.CommitSucceeded();
    } catch (const db::ConnectionLost& lost) {
      ReportFailure(LostConnectionText(lost));
      if (lost.commitSent()) return LoadOutcome::CommitUnknown;
    }
  } else {
    database.Rollback();
  }
  return committed ? LoadOutcome::Committed : LoadOutcome::RolledBack;
}

void Program::ReportFailure(const std::string& failure) {
  // The failure that stopped the run goes to the log and, for unattended
  // runs whose caller reads no log, to standard error as well.
  log_.WriteRunFailure(failure);
  failureSaid_ = true;
  if (holdingForValidation_) {
    heldStandardError_.push_back(failure);
    return;
  }
  SayOnStandardError(failure);
}

std::string Program::LostConnectionText(const db::ConnectionLost& lost) const {
  const db::DbError& cause = lost.cause();
  if (lost.TimedOut()) {
    const int text = lost.noAnswer().forOtherRun ? msg::kNoAnswerWaitingForOtherRun
                     : !lost.noAnswer().toCommit ? msg::kNoAnswer
                     : lost.commitSent()         ? msg::kNoAnswerToCommit
                                                 : msg::kNoAnswerToCommitRolledBack;
    return FormatText(messages_.Text(text), static_cast<long>(lost.noAnswer().seconds), cause.sql());
  }
  return FormatText(messages_.Text(lost.commitSent() ? msg::kConnectionLostAtCommit : msg::kConnectionLost),
                    cause.driverText(), cause.sqlState(), cause.sql());
}

void Program::WriteRunSummary(LoadOutcome loaded, double elapsedSeconds) {
  const bmecat::RunCounters& c = values_.counters;
  const int outcomeText = loaded == LoadOutcome::Committed       ? msg::kCommitted
                          : loaded == LoadOutcome::CommitUnknown ? msg::kCommitUnknown
                          : loaded == LoadOutcome::DryRun        ? msg::kDryRunRolledBack
                                                                 : msg::kRolledBack;
  const std::string outcome = messages_.Text(outcomeText);
  const std::string line =
      FormatText(messages_.Text(msg::kRunSummary), static_cast<long>(c.articlesInserted),
                 static_cast<long>(c.articlesUpdated), static_cast<long>(c.articlesDeleted),
                 static_cast<long>(c.articlesSkipped), static_cast<long>(c.pricesWritten),
                 static_cast<long>(c.placementsWritten), static_cast<long>(c.groupsWritten), outcome, elapsedSeconds);
  log_.Write(kProgress, "%s", line);
  // Whoever reads the summary learns that the log is not all there.
  const std::string logFailure = log_.WriteFailure();
  const std::string shown =
      logFailure.empty() ? line : line + " " + FormatText(messages_.Text(msg::kLogIncomplete), logFailure);
  std::fprintf(stdout, "%s\n", shown.c_str());
  // Products that were to be deleted and are still in use stay, disabled:
  // they are not among the deleted ones above.
  if (c.articlesDisabled > 0) {
    const std::string disabled =
        FormatText(messages_.Text(msg::kRunSummaryDisabled), static_cast<long>(c.articlesDisabled));
    log_.Write(kProgress, "%s", disabled);
    std::fprintf(stdout, "%s\n", disabled.c_str());
  }
  if (parameters_.dryRun) {
    // Whether the load would have committed, in its own line after the summary.
    const std::string dryRun =
        messages_.Text(loaded == LoadOutcome::DryRun ? msg::kDryRunWouldCommit : msg::kDryRunWouldNotCommit);
    log_.Write(kProgress, "%s", dryRun);
    std::fprintf(stdout, "%s\n", dryRun.c_str());
  }
  std::fflush(stdout);
}

bool Program::ReadDocument(std::string_view bytes, const db::ConnectionSlots& connections,
                           const db::ColumnSizes& columnSizes) {
  columnSizes_ = columnSizes;
  connections_ = connections;
  // Whatever the outcome, the references still waiting (they belong to the
  // caller's connection) and the slots are dropped before the caller's
  // transaction ends.
  struct Release {
    Program& program;
    ~Release() {
      program.values_.deferredReferences.clear();
      program.values_.document = {};
      program.connections_ = {};
    }
  } release{*this};
  values_.document = bmecat::DocumentSource{{}, bytes};
  SectionSet sections = MakeSections(context_);
  bmecat::Dispatcher dispatcher(context_, sections.Readers());
  const bool read = bmecat::ParseMemory(bytes, &dispatcher, log_, ReadModeOf(databaseOptions_));
  return read && values_.runSucceeded;
}

}  // namespace zorvan
