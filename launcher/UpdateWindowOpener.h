#pragma once

namespace tarnholt {

// Shows the update window (its open instance, or a new one).
void ShowUpdateWindow();

}
