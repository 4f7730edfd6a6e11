// BlowFishDefs
