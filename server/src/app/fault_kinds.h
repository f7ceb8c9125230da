#pragma once

// What a test can arm through the control surface, apart from the state that holds it.
namespace peer::app {

enum class LoginStep { upgrade, auth, hello };
enum class LoginFault { none, stall, close, binary };
// stall: the stream holds its items after a number of them until the control releases it.
enum class StreamFault { none, bad_sequence, beyond_credit, error, stall };

}  // namespace peer::app
