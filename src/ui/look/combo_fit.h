#pragma once

class QComboBox;

// Keeps the box at least as wide as its current text needs, whatever its other items and
// however crowded its row: a box refilled or relabelled after its first show measures stale
// texts, and a row short of room shrinks boxes to the width of a few letters. Measured again
// when the current text, the font or the style changes.
void keepCurrentTextWhole(QComboBox* box);
