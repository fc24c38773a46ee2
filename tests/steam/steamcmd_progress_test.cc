// SteamCMD's output, in the shapes it really prints, turned into progress records.
#include <gtest/gtest.h>

#include "steam/steamcmd_progress.h"

namespace zelvin::steam {
namespace {

const std::string DOWNLOAD = "⬇ Téléchargement Palworld (~3 Go) en cours...";

struct Step {
  std::string line;
  std::vector<ProgressRecord> writes;
};

TEST(SteamcmdProgress, RealShapedLinesInOrder) {
  const std::vector<Step> steps = {
      {"Redirecting stderr to 'C:\\Zelvin\\steamcmd\\logs\\stderr.txt'", {}},
      {"[  0%] Checking for available updates...", {}},
      {"[----] Downloading update (0 of 42,022 KB)...", {{20, DOWNLOAD}}},
      {"[----] Update complete, launching...", {}},
      {"Loading Steam API...OK", {}},
      {" Update state (0x3) reconfiguring, progress: 0.00 (0 / 0)", {{20, "⚙ Initialisation SteamCMD (tentative 2)..."}}},
      {" Update state (0x11) preallocating, progress: 5.12 (129181296 / 2521022188)",
       {{20, "⚙ Initialisation SteamCMD (tentative 2)..."}}},
      {" Update state (0x61) downloading, progress: 1.31 (32944546 / 2521022188)", {{20, DOWNLOAD}}},
      {" UPDATE STATE (0x5) VERIFYING INSTALL, PROGRESS: 3.00 (1 / 2)", {{20, DOWNLOAD}}},
      {" Update state (0x101) committing, progress: 99.00 (2496 / 2521)", {{75, "📦 Installation des fichiers..."}}},
      {" Update state (0x61) downloading, progress: 99.50 (1 / 2)", {{75, DOWNLOAD}}},
      {" Update state (0x81) verifying update, progress: 10.00 (1 / 10)", {{80, "✔ Vérification des fichiers..."}}},
      {"Success! App '2394010' fully installed.", {{84, "✓ Téléchargement terminé !"}}},
      {"Error! App '2394010' state is 0x202 after update job.", {}},
  };
  SteamcmdProgress progress("Palworld (~3 Go)", 2);
  for (const Step& step : steps) EXPECT_EQ(progress.on_line(step.line), step.writes) << step.line;
}

TEST(SteamcmdProgress, EveryThirtiethLineAdvancesADownloadUpTo74) {
  SteamcmdProgress progress("Palworld (~3 Go)", 1);
  for (int i = 1; i < 30; ++i) EXPECT_TRUE(progress.on_line("").empty()) << "no count write before a download";
  EXPECT_TRUE(progress.on_line("").empty());
  std::vector<ProgressRecord> writes;
  for (int i = 0; i < 29; ++i) (void)progress.on_line("x");
  // The 60th line both matches rule 1 (step 20) and is a 30th: 20 then 21.
  EXPECT_EQ(progress.on_line(" Update state (0x61) downloading, progress: 1.00 (1 / 100)"),
            (std::vector<ProgressRecord>{{20, DOWNLOAD}, {21, DOWNLOAD}}));
  for (int i = 0; i < 30 * 60; ++i) (void)progress.on_line("x");
  EXPECT_EQ(progress.step(), 74);
  // Success ends the counting for this attempt.
  EXPECT_EQ(progress.on_line("Success! App '2394010' already up to date."),
            (std::vector<ProgressRecord>{{84, "✓ Téléchargement terminé !"}}));
  for (int i = 0; i < 60; ++i) EXPECT_TRUE(progress.on_line("x").empty());
}

}  // namespace
}  // namespace zelvin::steam
