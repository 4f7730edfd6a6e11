// BlowFishUtils
