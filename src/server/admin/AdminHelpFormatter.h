#pragma once
// The help of zorvan-admin and of each of its commands, in the user's
// language: the command's numbered usage text, then its options with their
// numbered descriptions as the command line parser knows them.
#include <CLI/App.hpp>
#include <CLI/Formatter.hpp>
#include <map>
#include <string>

#include "base/Messages.h"

namespace zorvan::server::admin {

class AdminHelpFormatter : public CLI::Formatter {
 public:
  AdminHelpFormatter(const MessageTable& messages, int wholeUsage);

  // The usage text of `command` and of the subcommands under it.
  void SetUsage(const CLI::App* command, int message) { usage_[command] = message; }

  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;

 private:
  int UsageOf(const CLI::App* app) const;

  const MessageTable& messages_;
  const int wholeUsage_;
  std::map<const CLI::App*, int> usage_;
};

}  // namespace zorvan::server::admin
