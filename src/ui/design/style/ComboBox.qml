import Tavrik.Design

TavrikComboBox {}
