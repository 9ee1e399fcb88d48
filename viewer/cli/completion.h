// Shell completion scripts for bash, zsh and fish, made from kxview's own
// command line, so that they offer exactly its commands and options.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace kxv::viewer {

// The shells a script can be made for.
const std::vector<std::string>& CompletionShells();

// The completion script of `app` for `shell` (one of CompletionShells).
std::string CompletionScript(const CLI::App& app, const std::string& shell);

}  // namespace kxv::viewer
