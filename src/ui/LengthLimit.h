#pragma once

class QLineEdit;

// The most characters a one-line box takes (the width of the column behind it). Typing stops at the
// limit, as usual; a paste or a drop that would run past it is refused whole and a box says so, so
// no text is ever cut without a word. Every one-line box over a text column gets its limit here.
// Setting it again replaces the limit; 0 removes it.
void SetLengthLimit(QLineEdit* box, int limit);
// The limit of a box, 0 when it has none.
int LengthLimit(const QLineEdit* box);
