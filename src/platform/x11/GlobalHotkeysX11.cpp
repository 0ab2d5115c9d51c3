#include "platform/x11/GlobalHotkeysX11.h"

#include "common/Log.h"
#include "platform/x11/X11Connection.h"

#include <QSocketNotifier>

#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <map>
#include <vector>

namespace tavrik {

namespace {

constexpr xcb_keysym_t kNumLock = 0xff7f;
constexpr xcb_keysym_t kScrollLock = 0xff14;
constexpr xcb_keysym_t kAltL = 0xffe9;
constexpr xcb_keysym_t kAltR = 0xffea;
constexpr xcb_keysym_t kMetaL = 0xffe7;
constexpr xcb_keysym_t kSuperL = 0xffeb;
constexpr xcb_keysym_t kSuperR = 0xffec;
constexpr std::uint8_t kBadAccess = 10;
// Shift, Lock, Control and Mod1 to Mod5: the state's bits above are buttons.
constexpr std::uint16_t kKeyModifiers = 0xff;

struct KeySymbolsFree {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

std::optional<xcb_keysym_t> keysymOf(Qt::Key key)
{
    // Latin-1 keysyms are the characters themselves; a letter's key is its
    // lower-case one.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return xcb_keysym_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return xcb_keysym_t(0xffbe + (key - Qt::Key_F1));
    static const std::map<Qt::Key, xcb_keysym_t> named = {
        {Qt::Key_Escape, 0xff1b},   {Qt::Key_Tab, 0xff09},    {Qt::Key_Backspace, 0xff08}, {Qt::Key_Return, 0xff0d},
        {Qt::Key_Enter, 0xff8d},    {Qt::Key_Insert, 0xff63}, {Qt::Key_Delete, 0xffff},    {Qt::Key_Pause, 0xff13},
        {Qt::Key_Print, 0xff61},    {Qt::Key_Home, 0xff50},   {Qt::Key_End, 0xff57},       {Qt::Key_Left, 0xff51},
        {Qt::Key_Up, 0xff52},       {Qt::Key_Right, 0xff53},  {Qt::Key_Down, 0xff54},      {Qt::Key_PageUp, 0xff55},
        {Qt::Key_PageDown, 0xff56},
    };
    const auto it = named.find(key);
    return it == named.end() ? std::nullopt : std::optional(it->second);
}

} // namespace

struct GlobalHotkeysX11::Impl {
    struct Grab {
        KeyCombination combination;
        std::vector<xcb_keycode_t> keycodes;
        std::uint16_t modifiers = 0;
        Handler released;
        bool pressed = false;
    };

    QString displayName;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<xcb_key_symbols_t, KeySymbolsFree> symbols;
    // Declared after the connection: it goes first, with any drain queued on it.
    std::unique_ptr<QSocketNotifier> notifier;
    std::uint16_t alt = XCB_MOD_MASK_1;
    std::uint16_t meta = XCB_MOD_MASK_4;
    std::uint16_t locks = XCB_MOD_MASK_LOCK;
    // Every mix of the lock modifiers, none first.
    std::vector<std::uint16_t> lockVariants{0};
    std::map<int, Grab> grabs;

    bool open()
    {
        if (connection && connection->hasError()) {
            qCWarning(lcHotkey, "Lost the X connection of the global shortcuts");
            drop();
        }
        if (connection)
            return true;
        try {
            connection = X11Connection::open(displayName);
        } catch (const X11Error& error) {
            qCWarning(lcHotkey, "Global shortcuts cannot be registered: %s", error.what());
            return false;
        }
        symbols.reset(xcb_key_symbols_alloc(connection->get()));
        readModifierMap();
        notifier = std::make_unique<QSocketNotifier>(connection->fileDescriptor(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { drain(); });
        return true;
    }

    void drop()
    {
        notifier.reset();
        grabs.clear();
        symbols.reset();
        connection.reset();
    }

    // Which of Mod1 to Mod5 carry Alt, Super, Num Lock and Scroll Lock
    // depends on the keyboard map.
    void readModifierMap()
    {
        xcb_connection_t* c = connection->get();
        const XcbReply<xcb_get_modifier_mapping_reply_t> reply{xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr)};
        std::uint16_t numLock = 0;
        std::uint16_t scrollLock = 0;
        if (reply) {
            const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
            const int perModifier = reply->keycodes_per_modifier;
            std::uint16_t altFound = 0;
            std::uint16_t metaFound = 0;
            for (int modifier = 3; modifier < 8; ++modifier) {
                const auto mask = std::uint16_t(1u << modifier);
                for (int i = 0; i < perModifier; ++i) {
                    const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
                    for (int column = 0; keycode != 0 && column < 4; ++column) {
                        const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols.get(), keycode, column);
                        if (keysym == kNumLock)
                            numLock = mask;
                        else if (keysym == kScrollLock)
                            scrollLock = mask;
                        else if (!altFound && (keysym == kAltL || keysym == kAltR || keysym == kMetaL))
                            altFound = mask;
                        else if (!metaFound && (keysym == kSuperL || keysym == kSuperR))
                            metaFound = mask;
                    }
                }
            }
            alt = altFound ? altFound : alt;
            meta = metaFound ? metaFound : meta;
        }
        locks = XCB_MOD_MASK_LOCK | numLock | scrollLock;
        lockVariants = {0};
        for (const std::uint16_t lock : {std::uint16_t(XCB_MOD_MASK_LOCK), numLock, scrollLock}) {
            if (lock == 0 || std::ranges::find(lockVariants, lock) != lockVariants.end())
                continue;
            const std::size_t count = lockVariants.size();
            for (std::size_t i = 0; i < count; ++i)
                lockVariants.push_back(lockVariants[i] | lock);
        }
    }

    std::uint16_t maskOf(Qt::KeyboardModifiers modifiers) const
    {
        std::uint16_t mask = 0;
        if (modifiers & Qt::ShiftModifier)
            mask |= XCB_MOD_MASK_SHIFT;
        if (modifiers & Qt::ControlModifier)
            mask |= XCB_MOD_MASK_CONTROL;
        if (modifiers & Qt::AltModifier)
            mask |= alt;
        if (modifiers & Qt::MetaModifier)
            mask |= meta;
        return mask;
    }

    void ungrab(const Grab& grab)
    {
        // Releases only this client's grabs, so also those that failed.
        for (const xcb_keycode_t keycode : grab.keycodes) {
            for (const std::uint16_t variant : lockVariants)
                xcb_ungrab_key(connection->get(), keycode, connection->root(), grab.modifiers | variant);
        }
        xcb_flush(connection->get());
    }

    // Replies read while registering may have queued events behind them,
    // which the socket notifier no longer sees.
    void drainSoon()
    {
        QMetaObject::invokeMethod(
            notifier.get(), [this] { drain(); }, Qt::QueuedConnection);
    }

    void drain()
    {
        if (!connection)
            return;
        std::vector<XcbReply<xcb_generic_event_t>> events;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection->get()))
            events.emplace_back(event);
        std::vector<Handler> handlers;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const std::uint8_t type = events[i]->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(events[i].get());
                const std::uint16_t held = press->state & kKeyModifiers & ~locks;
                for (auto& [id, grab] : grabs) {
                    if (grab.modifiers == held && std::ranges::find(grab.keycodes, press->detail) != grab.keycodes.end())
                        grab.pressed = true;
                }
            } else if (type == XCB_KEY_RELEASE) {
                const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(events[i].get());
                if (i + 1 < events.size() && (events[i + 1]->response_type & 0x7f) == XCB_KEY_PRESS) {
                    const auto* next = reinterpret_cast<const xcb_key_press_event_t*>(events[i + 1].get());
                    if (next->detail == release->detail && next->time == release->time) {
                        ++i; // an auto-repeat pair: the key is still down
                        continue;
                    }
                }
                // Matched by key alone: the modifiers may go up first.
                for (auto& [id, grab] : grabs) {
                    if (grab.pressed && std::ranges::find(grab.keycodes, release->detail) != grab.keycodes.end()) {
                        grab.pressed = false;
                        handlers.push_back(grab.released);
                    }
                }
            }
        }
        if (connection->hasError()) {
            qCWarning(lcHotkey, "Lost the X connection of the global shortcuts");
            drop();
        }
        // Last: a handler may register again or end this object.
        for (const Handler& handler : handlers)
            handler();
    }
};

GlobalHotkeysX11::GlobalHotkeysX11(QString displayName)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->displayName = std::move(displayName);
}

GlobalHotkeysX11::~GlobalHotkeysX11() = default;

std::optional<GlobalHotkeys::Failure> GlobalHotkeysX11::add(int id, const KeyCombination& combination, Handler released)
{
    remove(id);
    const std::optional<xcb_keysym_t> keysym = keysymOf(combination.key);
    if (!keysym)
        return Failure::unsupportedKey;
    for (const auto& [other, grab] : m_impl->grabs) {
        if (grab.combination == combination)
            return Failure::alreadyInUse;
    }
    if (!m_impl->open())
        return Failure::unavailable;

    xcb_connection_t* c = m_impl->connection->get();
    Impl::Grab grab{combination, {}, m_impl->maskOf(combination.modifiers), std::move(released)};
    const XcbReply<xcb_keycode_t> keycodes{xcb_key_symbols_get_keycode(m_impl->symbols.get(), *keysym)};
    for (const xcb_keycode_t* keycode = keycodes.get(); keycode && *keycode != XCB_NO_SYMBOL; ++keycode) {
        if (std::ranges::find(grab.keycodes, *keycode) == grab.keycodes.end())
            grab.keycodes.push_back(*keycode);
    }
    if (grab.keycodes.empty())
        return Failure::unsupportedKey; // not on this keyboard map

    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t keycode : grab.keycodes) {
        for (const std::uint16_t variant : m_impl->lockVariants)
            cookies.push_back(xcb_grab_key_checked(c, 1, m_impl->connection->root(), grab.modifiers | variant, keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
    }
    std::optional<Failure> failure;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (const XcbReply<xcb_generic_error_t> error{xcb_request_check(c, cookie)}; error && failure != Failure::alreadyInUse)
            failure = error->error_code == kBadAccess ? Failure::alreadyInUse : Failure::unavailable;
    }
    m_impl->drainSoon();
    if (failure) {
        m_impl->ungrab(grab);
        return failure;
    }
    m_impl->grabs.emplace(id, std::move(grab));
    return std::nullopt;
}

void GlobalHotkeysX11::remove(int id)
{
    const auto it = m_impl->grabs.find(id);
    if (it == m_impl->grabs.end())
        return;
    m_impl->ungrab(it->second);
    m_impl->grabs.erase(it);
}

} // namespace tavrik
