// The faces the PDF output embeds: opened once for the process, and the
// subsets of recent sets of glyphs kept.
#include "bdt/output/pdf_face.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bdt/output/font_faces.h"
#include "bdt/output/pdf_syntax.h"
#include "tests/bdt/output_tools.h"

namespace kxv::test {
namespace {

// Checks that PdfFace::Shared hands out one object per unchanged file, that repeated subsets equal
// freshly cut ones, and that threads can use both at once. The tests take a font from
// GridFaceFile, and faces from PdfFace::Open serve as the reference for the shared one.
std::string GridFaceFile() {
  const bdt::FaceChoice face = bdt::ChooseFace({}, 416, false);
  // ASSERT cannot be used in a function that returns a value, so a failure is only recorded and
  // the name is returned anyway.
  EXPECT_TRUE(face.found);
  return face.file;
}

TEST(PdfFace, OneFileIsOpenedOnceUntilItChanges) {
  ScratchDir dir;
  // A copy, because the test changes the file's time and then deletes it.
  const std::filesystem::path copy = dir.File("face.ttf");
  std::filesystem::copy_file(GridFaceFile(), copy);
  const std::shared_ptr<const bdt::PdfFace> first = bdt::PdfFace::Shared(copy.string(), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(bdt::PdfFace::Shared(copy.string(), 0), first);

  // The same bytes written again: a new time, so the file is read again.
  const timespec later[2] = {{0, UTIME_OMIT}, {1234567890, 0}};
  // UTIME_OMIT leaves the access time alone; only the modification time is set.
  ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), later, 0), 0);
  const std::shared_ptr<const bdt::PdfFace> again = bdt::PdfFace::Shared(copy.string(), 0);
  ASSERT_NE(again, nullptr);
  // The first face is still held, so the new one cannot have reused its address and the pointers
  // compare reliably.
  EXPECT_NE(again, first);
  EXPECT_EQ(again->glyph_count(), first->glyph_count());

  std::filesystem::remove(copy);
  // A face still held for this path must not hide that the file is gone.
  EXPECT_EQ(bdt::PdfFace::Shared(copy.string(), 0), nullptr);
}

TEST(PdfFace, AKeptSubsetIsTheOneHarfBuzzCuts) {
  const std::string file = GridFaceFile();
  const std::shared_ptr<const bdt::PdfFace> shared = bdt::PdfFace::Shared(file, 0);
  ASSERT_NE(shared, nullptr);
  // The third case repeats the first after another set came between, so a kept subset has to be
  // found by its glyphs.
  const struct {
    const char* name;
    std::vector<uint32_t> glyphs;
  } cases[] = {
      {"a few glyphs", {0, 36, 37, 38}},
      {"others", {0, 68, 69, 70, 71}},
      {"the first again", {0, 36, 37, 38}},
  };
  std::vector<std::string> programs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A face of its own has nothing kept: the reference.
    const std::unique_ptr<bdt::PdfFace> fresh = bdt::PdfFace::Open(file, 0);
    ASSERT_NE(fresh, nullptr);
    std::vector<uint32_t> want_ids;
    const std::string want = fresh->Subset(c.glyphs, &want_ids);
    ASSERT_FALSE(want.empty());
    std::string want_packed;
    bdt::Deflate(want, want_packed);
    // The second round asks for what the first just made, so a kept result is compared as well.
    for (int round = 0; round < 2; ++round) {
      // Both outputs start with old contents, which Subset must replace and not append to.
      std::vector<uint32_t> ids{99};
      std::string packed = "left over";
      EXPECT_EQ(shared->Subset(c.glyphs, &ids, &packed), want);
      EXPECT_EQ(ids, want_ids);
      EXPECT_EQ(packed, want_packed);
    }
    programs.push_back(want);
  }
  // If the two programs were equal, a mix-up of kept subsets would go unnoticed.
  EXPECT_NE(programs[0], programs[1]);
}

TEST(PdfFace, ThreadsShareTheFaceAndItsSubsets) {
  const std::string file = GridFaceFile();
  const std::vector<uint32_t> glyphs[] = {{0, 36, 40}, {0, 41, 42}, {0, 43}};
  std::vector<std::string> want;
  for (const auto& g : glyphs) want.push_back(bdt::PdfFace::Open(file, 0)->Subset(g, nullptr));
  std::vector<std::thread> threads;
  // One counter for each thread, so they need no lock; the main thread reads them after the joins.
  std::vector<int> wrong(8, 0);
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) {
        // Neighbouring threads start on different sets: thread 0 with set 0, thread 1 with set 1,
        // thread 3 with set 0 again.
        const std::size_t k = (t + i) % std::size(glyphs);
        const std::shared_ptr<const bdt::PdfFace> face = bdt::PdfFace::Shared(file, 0);
        if (!face || face->Subset(glyphs[k], nullptr) != want[k]) ++wrong[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}

}  // namespace
}  // namespace kxv::test
