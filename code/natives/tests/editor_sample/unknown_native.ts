SetEntityHealthAndArmour(1, 100, 100);
