// What a text input tells the keyboard about the text it takes: the kind of
// keyboard, the return key's label, capitalisation, correction and whether
// the text is secret. Text fields and text views inherit these properties.
//
// The drawn keyboard follows the keyboard type (the letters with "@" and "."
// for e-mail, the digits first for numbers and punctuation, a number pad and
// a phone pad; the other types show the letters), the return key type (its
// return key's label) and the capitalisation (when the letters show in
// capitals). Correction and secure entry change no keys.
#pragma once

enum class UIKeyboardType {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
    DecimalPad = 8,
    Twitter = 9,
    WebSearch = 10,
};

enum class UIReturnKeyType {
    Default = 0,
    Go = 1,
    WebSearch = 2,
    Join = 3,
    Next = 4,
    Route = 5,
    Search = 6,
    Send = 7,
    Yahoo = 8,
    Done = 9,
    EmergencyCall = 10,
};

enum class UITextAutocapitalizationType {
    None = 0,
    Words = 1,
    Sentences = 2,
    AllCharacters = 3,
};

enum class UITextAutocorrectionType {
    Default = 0,
    No = 1,
    Yes = 2,
};

class UITextInputTraits {
public:
    virtual ~UITextInputTraits() = default;

    UIKeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(UIKeyboardType type) { keyboardType_ = type; }
    UIReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(UIReturnKeyType type) { returnKeyType_ = type; }
    // Sentences by default.
    UITextAutocapitalizationType autocapitalizationType() const { return autocapitalizationType_; }
    void setAutocapitalizationType(UITextAutocapitalizationType type) { autocapitalizationType_ = type; }
    UITextAutocorrectionType autocorrectionType() const { return autocorrectionType_; }
    void setAutocorrectionType(UITextAutocorrectionType type) { autocorrectionType_ = type; }
    // Whether the text is drawn hidden (a text field draws bullets).
    bool isSecureTextEntry() const { return secureTextEntry_; }
    virtual void setSecureTextEntry(bool secure) { secureTextEntry_ = secure; }

private:
    UIKeyboardType keyboardType_ = UIKeyboardType::Default;
    UIReturnKeyType returnKeyType_ = UIReturnKeyType::Default;
    UITextAutocapitalizationType autocapitalizationType_ = UITextAutocapitalizationType::Sentences;
    UITextAutocorrectionType autocorrectionType_ = UITextAutocorrectionType::Default;
    bool secureTextEntry_ = false;
};
