// Names shared by the two halves of the crash manager (DKCrashManager.cpp and
// DKCrashManagerUpload.cpp).
#pragma once

inline constexpr char kDKCrashManagerStatusKey[] = "DKCrashManagerStatus";
inline constexpr char kDKCrashAutomaticallySendReportsKey[] = "DKCrashAutomaticallySendReports";
inline constexpr char kDKCrashApprovedReportsKey[] = "DistKitCrashApprovedReports";
inline constexpr char kDKCrashMetaApplicationLog[] = "DKCrashMetaApplicationLog";
inline constexpr char kDKCrashMetaAttachment[] = "DKCrashMetaAttachment";
// The application log and attachment names are keys inside a report's .meta property list. This
// name and the next two are combined with the report's path by keychainKey, so the user's values
// sit in the keychain, apart from that file.
inline constexpr char kDKCrashMetaUserName[] = "DKCrashMetaUserName";
inline constexpr char kDKCrashMetaUserEmail[] = "DKCrashMetaUserEmail";
inline constexpr char kDKCrashMetaUserID[] = "DKCrashMetaUserID";
inline constexpr char kDKCrashSettingsFileName[] = "DKCrashManager.plist";
inline constexpr char kDKCrashAnalyzerFileName[] = "DKCrashManager.analyzer";
