#pragma once

// Names the launcher uses; the content servers' hosts come from the build.

namespace tarnholt {

inline constexpr char kPrimaryBaseURL[] = "http://" TARNHOLT_PRIMARY_HOST "/tarnvex/";
inline constexpr char kSecondaryBaseURL[] = "http://" TARNHOLT_SECONDARY_HOST "/tarnvex/";

// The game folder in the cache folder; the update right differs from it in
// letter case and is kept whole, not built from it.
inline constexpr char kGameFolderName[] = "com.example.tarnholtvexmor";
inline constexpr char kUpdateRightName[] = "com.example.TarnholtVexmor.update";

inline constexpr char kSettingsFolderName[] = "Tarnholt Vexmor";
inline constexpr char kSettingsFileName[] = "settings.bin";

inline constexpr char kVersionFileName[] = "version.txt";
inline constexpr char kDownloadFileName[] = "updatedata.zip";
// Beside it while it holds part of the archive: what a later run needs to
// go on from there (DownloadRecord). Named with the prefix no archive entry
// may use, so no game file is ever taken for it.
inline constexpr char kDownloadRecordName[] = ".tarnholt-download";

}
