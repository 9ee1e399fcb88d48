// The makers of the output sinks that OpenOutput chooses between. Each
// answers null with a message in *error when its output cannot be
// created; the options have been checked by OpenOutput.
#pragma once

#include <memory>
#include <string>

#include "bdt/output/output.h"

namespace kxv::bdt {

std::unique_ptr<OutputSink> MakePdfSink(const OutputOptions& options,
                                        std::string* error);
std::unique_ptr<OutputSink> MakeSvgSink(const OutputOptions& options,
                                        std::string* error);
std::unique_ptr<OutputSink> MakePngSink(const OutputOptions& options,
                                        std::string* error);
std::unique_ptr<OutputSink> MakeTextSink(const OutputOptions& options,
                                         std::string* error);

}  // namespace kxv::bdt
