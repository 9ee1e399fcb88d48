// Paths of the build that the tests read: the folders of the samples and
// of the real documents, kxview and the libraries it loads. Each test
// program defines the ones it uses in a file that CMake writes into the
// build tree (kxv_test_paths in tests/CMakeLists.txt), and its sources see
// this header first; on the compiler's command line the paths would make
// every clone's commands differ, and a fresh clone miss the compiler cache.
#pragma once

extern const char* const KXV_SAMPLES_DIR;
extern const char* const KXV_REALDATA_DIR;
extern const char* const KXVIEW_PATH;
extern const char* const KXV_FILTER_PATH;
extern const char* const KXV_FILTER_PATH_OTHER;
extern const char* const KXV_DATA_FACTORY_PATH;
extern const char* const KXV_SHRINK_LIB;
