#pragma once
// Recipes: a values list with the raw value one BMI holds for every listed
// variable (.tvr). Saved from the single BMI column of the all-BMIs window,
// shown in that window, and downloaded into every BMI column it shows,
// followed by a constants update of all BMIs.

namespace tarvo {

class frmMain;

// "Save Recipe from one BMI to file": reads every listed variable of the one
// BMI column's BMI and writes the records of those that may be written.
void SaveRecipe();
// "Show Recipe from file": the recipe's variables and values in the list.
void ShowRecipe();
// "Download Recipe from file to all BMI ": shows the recipe, asks, then
// writes it into every BMI column's BMI and updates the constants.
void DownloadRecipe();

// Installs the All BMIs menu's three recipe items.
void InstallRecipeCommands(frmMain &main);

} // namespace tarvo
