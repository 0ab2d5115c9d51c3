#include "capture/SecureField.h"
#include "common/Text.h"

#include <QRegularExpression>

namespace tavrik {

namespace {

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> attribute(const QHash<QString, QString>& attributes, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const auto it = attributes.constFind(QString::fromLatin1(name));
        if (it != attributes.constEnd())
            return *it;
    }
    return std::nullopt;
}

} // namespace

const QList<AccessibleRole>& SecureFieldTest::candidateRoles()
{
    static const QList<AccessibleRole> roles{AccessibleRole::textField, AccessibleRole::textArea, AccessibleRole::comboBox};
    return roles;
}

const QList<QChar>& SecureFieldTest::maskCharacters()
{
    static const QList<QChar> masks{QChar(0x002A), QChar(0x2022), QChar(0x25CF), QChar(0x00B7), QChar(0x25CB), QChar(0x25E6)};
    return masks;
}

const QStringList& SecureFieldTest::passwordWords()
{
    static const QStringList words{
        QStringLiteral("password"),   QStringLiteral("passwd"),       QStringLiteral("passcode"),   QStringLiteral("pwd"),
        QStringLiteral("şifre"),      QStringLiteral("sifre"),        QStringLiteral("parola"),     QStringLiteral("passwort"),
        QStringLiteral("kennwort"),   QStringLiteral("mot de passe"), QStringLiteral("contraseña"), QStringLiteral("senha"),
        QStringLiteral("wachtwoord"), QStringLiteral("пароль"),
    };
    return words;
}

SecureFieldAttributes SecureFieldTest::attributes(const AXElement& element)
{
    return attributes(element, element.role());
}

SecureFieldAttributes SecureFieldTest::attributes(const AXElement& element, AccessibleRole knownRole)
{
    SecureFieldAttributes result;
    result.role = knownRole;
    if (!element || !candidateRoles().contains(knownRole))
        return result;
    AccessibleNode& node = *element.raw();
    result.title = nonEmpty(node.name());
    result.description = nonEmpty(node.description());
    const QHash<QString, QString> attributes = node.attributes();
    result.placeholder = attribute(attributes, {"placeholder-text", "placeholder"});
    result.domIdentifier = attribute(attributes, {"id"});
    if (const auto classes = attribute(attributes, {"class"}))
        result.domClassList = classes->split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const auto labels = node.labelledBy();
    if (!labels.empty() && labels.front()) {
        result.titleElementValue = labels.front()->text();
        result.titleElementTitle = nonEmpty(labels.front()->name());
    }
    return result;
}

bool SecureFieldTest::isSecure(const SecureFieldAttributes& a)
{
    if (a.role == AccessibleRole::secureTextField)
        return true;
    if (!candidateRoles().contains(a.role))
        return false;

    QStringList hints;
    for (const auto* value : {&a.title, &a.description, &a.placeholder, &a.domIdentifier}) {
        if (*value)
            hints.append(**value);
    }
    hints.append(a.domClassList);
    for (const auto* value : {&a.titleElementValue, &a.titleElementTitle}) {
        if (*value)
            hints.append(**value);
    }

    const QString placeholder = trimmedSpacesAndTabs(a.placeholder.value_or(QString())).toString();
    if (graphemeCount(placeholder) >= 3) {
        bool allMasks = true;
        for (QChar c : placeholder) {
            if (!maskCharacters().contains(c)) {
                allMasks = false;
                break;
            }
        }
        if (allMasks)
            return true;
    }

    hints.append(placeholder);
    for (const QString& hint : std::as_const(hints)) {
        const QString lower = hint.toLower();
        for (const QString& word : passwordWords()) {
            if (lower.contains(word))
                return true;
        }
    }
    return false;
}

} // namespace tavrik
