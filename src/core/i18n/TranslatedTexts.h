#pragma once

#include <array>

// Every English text that the program shows in the user's language, exactly as it is handed to
// TranslateText. A language file is complete when it has an entry for each of them.
// The main window and the formula dialog stay English and have no texts here.
namespace padwright::texts {

inline constexpr std::array kTranslatedTexts = {
    // About box; "About %s" keeps its one "%s" for the product name.
    "About %s",
    "OK",
    "Info",
    "Acknowledgements...",
    "How to uninstall...",
    "License...",
    // Feedback dialog; the caption is the product name, a space and the translation of "feedback".
    "feedback",
    "We would really appreciate your feedback.",
    "What did you like or dislike?",
    "Include my e-mail:",
    "Send",
    "I like it!",
    "I dislike it!",
    // Update notice; "Click to download" is followed by a space, the product name and the version.
    "UPDATE AVAILABLE",
    "Click to download",
    // Message box captions and texts.
    "Warning",
    "Success",
    "Failure",
    "Invalid e-mail address!",
    "Your feedback is received.",
    "Thank you!",
    "Something went wrong. Your feedback could not be delivered.",
    "Please try again later.",
    "License",
    "File not found!",
};

} // namespace padwright::texts
