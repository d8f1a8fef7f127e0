#pragma once
// The one crossing point between the viewer's CP932 texts and Qt's Unicode strings.

#include <QString>

#include <string>
#include <string_view>

#include "text/encoding.h"

inline QString qt_text(std::string_view cp932) {
    return QString::fromStdString(cp932_to_utf8(cp932));
}

inline std::string cp932_text(const QString& text) {
    return utf8_to_cp932(text.toStdString());
}
