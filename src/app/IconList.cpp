/*
 * Builds icons from pictures compiled in as Qt resources; each public function first makes sure
 * the set is registered, so callers need no start-up step.
 */
#include "IconList.h"

// The resources live in this static library, so they need registering by hand.
static void InitAppResources() {
    // Stays outside the namespace, because the macro declares a function that must be global.
    Q_INIT_RESOURCE(AppResources);
}

namespace tavrix {

namespace {
void EnsureResources() {
    static const bool done = (InitAppResources(), true);
    (void)done;
}
} // namespace

QIcon IconListIcon(int index) {
    EnsureResources();
    if (index < 0 || index >= IconListCount) return {};
    // Padded to two digits: index 4 gives :/icons/04.png.
    return QIcon(QStringLiteral(":/icons/%1.png").arg(index, 2, 10, QLatin1Char('0')));
}

QIcon LargeIcon(const char* name) {
    EnsureResources();
    return QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)));
}

QIcon ProgramIcon() {
    EnsureResources();
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/program/%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace tavrix
