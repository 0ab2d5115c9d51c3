#pragma once

#include "capture/AXElement.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrik {

// The attributes of one text-entry element that tell a password field.
struct SecureFieldAttributes {
    AccessibleRole role = AccessibleRole::other;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> placeholder; // "placeholder-text" or "placeholder" attribute
    std::optional<QString> domIdentifier; // "id" attribute (browsers)
    QStringList domClassList; // "class" attribute, split at white space
    std::optional<QString> titleElementValue; // text of the element that labels this one
    std::optional<QString> titleElementTitle; // and its name
};

// Decides whether a text-entry element is a password field. The platform's
// own password role decides first (AT-SPI: password text, which GTK, Qt,
// Chromium and Firefox all use); web fields that only look like one are found
// by their placeholder and hints.
class SecureFieldTest {
public:
    static const QList<AccessibleRole>& candidateRoles(); // textField, textArea, comboBox
    static const QList<QChar>& maskCharacters(); // * • ● · ○ ◦
    static const QStringList& passwordWords(); // 14 words, lower case

    // The attributes of one element; the labelling element's two values are
    // read only for candidate roles.
    static SecureFieldAttributes attributes(const AXElement& element);
    static SecureFieldAttributes attributes(const AXElement& element, AccessibleRole knownRole);
    static bool isSecure(const SecureFieldAttributes& attributes);
};

} // namespace tavrik
