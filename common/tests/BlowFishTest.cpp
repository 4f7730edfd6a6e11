// BlowFishTest
