// BlowFish
