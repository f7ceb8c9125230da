#pragma once

#include <string_view>

namespace vantrel::config {

// Fixed when the executable is built; there is no configuration file and no command-line option.
inline constexpr std::string_view kProductName = "Vantrel";
inline constexpr std::string_view kPackageName = "vantrel";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kIdentifier = "com.ostrevane.vantrel";
inline constexpr std::string_view kAuthors = "Ostrevane";
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kStartPath = "index.html";

// The application origin is a custom scheme answered from the embedded table only.
inline constexpr std::string_view kAppScheme = "vantrel";
inline constexpr std::string_view kAppOrigin = "vantrel://localhost";

// The server this build's interface talks to (the build's setting, like the interface's own); the
// application origin forwards its file service there.
#ifdef VANTREL_SERVER_ADDRESS
inline constexpr std::string_view kServerAddress = VANTREL_SERVER_ADDRESS;
#else
inline constexpr std::string_view kServerAddress = "127.0.0.1:8787";
#endif

// Development builds load the interface from the local development server instead.
inline constexpr std::string_view kDevServerOrigin = "http://localhost:1420";

#ifdef VANTREL_DEV_SERVER
inline constexpr bool kUseDevServer = true;
#else
inline constexpr bool kUseDevServer = false;
#endif

// Logical pixels.
inline constexpr int kWindowWidth = 800;
inline constexpr int kWindowHeight = 600;

}  // namespace vantrel::config
