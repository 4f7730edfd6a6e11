// BlowFishECB
