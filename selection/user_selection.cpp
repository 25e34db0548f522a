/*
 * Defines the shared list, which starts empty and frees its entries at program exit.
 */
#include "selection/user_selection.h"

FileList userSelection;
