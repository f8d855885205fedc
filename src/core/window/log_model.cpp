#include "window/log_model.h"

void LogModel::append(const Text& piece) {
    if (piece.empty()) return;
    text_ += piece;
    if (onAppended) onAppended(piece);
}

void LogModel::setText(Text text) {
    text_ = std::move(text);
    if (onReplaced) onReplaced(text_);
}
