#pragma once

// From now on every push button with text keeps the height of a line that holds Chinese
// characters, whatever the script of its own text, so the buttons of one row share one height:
// a Chinese face stands taller than a Latin one, and a button sized by its text alone stood
// 4 px lower with a Latin text ("EN", "Copy to Chat") than beside a Chinese one. A button whose
// height is fixed, or whose least height is set elsewhere, keeps it. Measured once the button
// is polished and again after each change of its font or style.
void oneLineHeightForEveryButton();
